#include "cli/sweep_command.h"

#include "cli/load_pool.h"
#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "platform/path_rules.h"
#include "platform/sweep_guard.h"
#include "sweeper/listing.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <system_error>

namespace {

class Sweep {
public:
    Sweep(const SweepOptions& options, std::ostream& out) : options_(options), out_(out) {}

    void Run(const std::string& root)
    {
        guard_.emplace(root);
        Descend(root);
        if (Details())
            Emit(listing::TotalsLine(tally_));
    }

private:
    bool Details() const { return options_.summary || options_.objects; }

    void Emit(const std::string& line) { out_ << line << listing::kLineEnd; }

    // Depth first, a directory's own files before its subdirectories, in
    // the order of the directory lists, as the sweep window walks.
    void Descend(const std::string& dir)
    {
        const DirectoryEntries entries = ReadDirectoryEntries(dir, listing::kFilePattern, true);
        if (!entries.files.empty()) {
            Emit(listing::DirectoryLine(dir));
            for (std::size_t first = 0; first < entries.files.size(); first += kBatch)
                DumpFiles(dir, entries.files, first, std::min(entries.files.size(), first + kBatch));
        }
        for (const Subdirectory& sub : entries.subdirectories)
            if (guard_->MayEnter(sub))
                Descend(JoinPath(dir, sub.name));
    }

    // Files [first, last) of a directory: loaded together, reported in order.
    // The first file that cannot be read ends the sweep after the lines
    // before it, as a one-by-one sweep would.
    void DumpFiles(const std::string& dir, const std::vector<std::string>& names, std::size_t first, std::size_t last)
    {
        if (!Details()) {
            for (std::size_t i = first; i < last; ++i)
                Emit(listing::FileLine(names[i]));
            return;
        }
        std::vector<std::string> paths;
        for (std::size_t i = first; i < last; ++i)
            paths.push_back(JoinPath(dir, names[i]));
        auto results = pool_.LoadAll(paths);
        for (std::size_t i = first; i < last; ++i) {
            Emit(listing::FileLine(names[i]));
            LoadPool::Result& result = results[i - first];
            if (result.error)
                std::rethrow_exception(result.error);
            Report(result.krz);
        }
    }

    void Report(const KRZFile& krz)
    {
        for (const std::string& line : listing::SweepFile(krz, options_.summary, options_.objects, tally_))
            Emit(line);
    }

    static constexpr std::size_t kBatch = 256; // files in flight at most, so memory stays flat

    const SweepOptions& options_;
    std::ostream& out_;
    LoadPool pool_{3};
    std::optional<SweepGuard> guard_;
    listing::SweepTally tally_;
};

} // namespace

int RunSweep(const std::string& root, const SweepOptions& options, std::ostream& out, std::ostream& err)
{
    try {
        Sweep(options, out).Run(WithoutTrailingSlash(root));
    } catch (const std::system_error& e) {
        out.flush();
        err << "krz: " << e.what() << '\n';
        return 1;
    }
    out.flush();
    if (!out) {
        err << "krz: cannot write the listing\n";
        return 1;
    }
    return 0;
}
