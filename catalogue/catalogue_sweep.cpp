#include "catalogue/catalogue_sweep.h"

#include "platform/path_rules.h"
#include "platform/thread_budget.h"
#include "sweep/sweep_engine.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

// The sweep's events as the catalogue's entries: paths inside the root, and
// an archive's entry before its members.
class Entries {
public:
    Entries(const std::string& root, bool rootIsFile, const CatalogueSweepOptions& options,
            CatalogueSweepVisitor& visitor)
        : root_(root), rootIsFile_(rootIsFile), options_(options), visitor_(visitor)
    {
    }

    // On the thread that would read it: whether the file or archive is read.
    bool Wanted(const std::string& path, bool archive, const FileStamp& stamp) const
    {
        const SweptEntry::Kind kind = archive ? SweptEntry::Kind::archive : SweptEntry::Kind::file;
        if (visitor_.Unchanged(kind, Inside(path), stamp))
            return false;
        if (options_.reading)
            options_.reading(path);
        return true;
    }

    void Take(SweepEvent& event)
    {
        SweptEntry entry;
        entry.path = Inside(event.kind == SweepEvent::Kind::file ? event.PathOf(0) : std::move(event.path));
        switch (event.kind) {
        case SweepEvent::Kind::directory:
            if (!event.archive)
                return;
            entry.kind = SweptEntry::Kind::archive;
            entry.stamp = event.stamp;
            entry.read = !event.skipped;
            break;
        case SweepEvent::Kind::file: {
            SweptRecord& record = event.records.front();
            entry.kind = event.archive ? SweptEntry::Kind::member : SweptEntry::Kind::file;
            entry.read = record.loaded;
            entry.error = std::move(record.failure.message);
            entry.catalogue = SweptCatalogue(std::move(event.text));
            entry.stamp = event.archive && !entry.catalogue.Empty() ? FileStamp{.size = entry.catalogue.SizeOfFile()}
                                                                   : record.stamp;
            break;
        }
        case SweepEvent::Kind::error:
            // A directory that could not be read keeps what was known below it;
            // what an archive could not read is named only.
            entry.kind = event.archive ? SweptEntry::Kind::error : SweptEntry::Kind::unreadable;
            if (rootIsFile_ && entry.path.empty() && event.failure.kind == FailureKind::notArchive)
                throw std::runtime_error(root_ + ": not a directory, disc image or archive");
            entry.error = std::move(event.failure.message);
            break;
        }
        visitor_.Take(entry);
    }

private:
    std::string Inside(std::string path) const
    {
        if (path.size() <= root_.size())
            return {};
        path.erase(0, root_.back() == '/' ? root_.size() : root_.size() + 1);
        return path;
    }

    std::string root_;
    bool rootIsFile_;
    const CatalogueSweepOptions& options_;
    CatalogueSweepVisitor& visitor_;
};

} // namespace

void SweepForCatalogue(const std::string& root, const CatalogueSweepOptions& options, CatalogueSweepVisitor& visitor)
{
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), root);
    Entries entries(root, !S_ISDIR(info.st_mode), options, visitor);
    SweepSettings settings;
    settings.root = root;
    settings.archives = options.archives;
    settings.jobs = ThreadBudget::DefaultThreads();
    settings.wanted = [&entries](const std::string& path, bool archive, const FileStamp& stamp) {
        return entries.Wanted(path, archive, stamp);
    };
    // The catalogue is packed by the thread that read the file, not by the one that writes it.
    settings.format = [](const SweptFile& file, SweptText& text) {
        if (file.catalogue)
            SweptCatalogue::Pack(*file.catalogue, text.text);
    };
    SweepEngine sweep(std::move(settings));
    SweepEvent event;
    while (sweep.Take(event) == SweepEngine::Taken::event)
        entries.Take(event);
}
