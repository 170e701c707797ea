#include "catalogue/catalogue_sweep.h"

#include "platform/failure.h"
#include "platform/path_rules.h"
#include "platform/thread_budget.h"
#include "sweep/sweep_engine.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <vector>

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
            entry.errorKind = record.failure.kind;
            entry.catalogue = SweptCatalogue(std::move(event.text));
            entry.stamp = event.archive && !entry.catalogue.Empty() ? FileStamp{.size = entry.catalogue.SizeOfFile()}
                                                                   : record.stamp;
            break;
        }
        case SweepEvent::Kind::error:
            // A directory that could not be read keeps what was known below it;
            // what an archive could not read is named only.
            entry.kind = event.archive ? SweptEntry::Kind::error : SweptEntry::Kind::unreadable;
            entry.error = std::move(event.failure.message);
            entry.errorKind = event.failure.kind;
            break;
        }
        Give(std::move(entry));
    }

    // After the last event: a root that is a file and gave nothing but
    // errors (no archive or image, or none that can be read) is refused whole.
    void Finish()
    {
        for (SweptEntry& entry : held_) {
            if (entry.kind == SweptEntry::Kind::error && entry.errorKind == FailureKind::notArchive)
                throw KindedError(FailureKind::notArchive, root_ + ": not a folder, disc image or archive");
            if (entry.kind == SweptEntry::Kind::error)
                throw KindedError(FailureKind::notArchive, root_ + ": cannot be read as a disc image or archive: " +
                                                               entry.error);
        }
        Release();
    }

private:
    // What a root that is a file gives is held back until it has given a
    // member, so that one that gives none can be refused before anything
    // of it is taken.
    void Give(SweptEntry entry)
    {
        if (rootIsFile_ && !released_) {
            const bool member = entry.kind == SweptEntry::Kind::member;
            held_.push_back(std::move(entry));
            if (member)
                Release();
            return;
        }
        visitor_.Take(entry);
    }
    void Release()
    {
        released_ = true;
        for (SweptEntry& entry : held_)
            visitor_.Take(entry);
        held_.clear();
    }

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
    std::vector<SweptEntry> held_; // of a root that is a file, until it gives a member
    bool released_ = false;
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
    // What the sweep reads ahead waits for the writer, which is the slower:
    // half the sweep's own budget is as fast and leaves room for SQLite's cache.
    settings.budget = kCatalogueSweepBudget;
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
    entries.Finish();
}
