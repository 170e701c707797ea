#include "cli/sweep_command.h"

#include "cli/archive_block.h"
#include "cli/file_block.h"
#include "cli/listing_target.h"
#include "cli/listing_writer.h"
#include "cli/memory_reserve.h"
#include "cli/output_sink.h"
#include "cli/sweep_pipeline.h"
#include "platform/directory_walk.h"
#include "platform/path_rules.h"
#include "sweeper/listing.h"

#include <optional>
#include <ostream>
#include <system_error>

namespace {

// The walk, the loads and the writing one after another on this thread.
class SerialSweep : public WalkVisitor {
public:
    SerialSweep(const SweepOptions& options, ListingWriter& writer) : options_(options), writer_(writer) {}

    bool Directory(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                   const std::vector<std::string>& files) override
    {
        writer_.Directory(path, files.size());
        for (const std::string& name : files) {
            FileBlock block;
            MakeFileBlock(block, options_, path, *dir, name);
            if (!writer_.File(block))
                return false;
        }
        return true;
    }

    bool Unreadable(const std::string& path, int error, bool refused) override
    {
        return writer_.Unreadable(path, error, refused);
    }

    bool Archive(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                 const std::string& name) override
    {
        ArchiveBlock block;
        MakeArchiveBlock(block, options_, path, *dir, name);
        return writer_.Archive(block);
    }

private:
    const SweepOptions& options_;
    ListingWriter& writer_;
};

} // namespace

int RunSweep(const std::string& root, const SweepOptions& options, std::ostream& err)
{
    std::optional<ListingTarget> target;
    try {
        target.emplace(options.output);
    } catch (const std::system_error& e) {
        err << "krz: " << options.output << ": " << e.code().message() << std::endl;
        return 1;
    }
    OutputSink out(target->Fd());
    MemoryReserve reserve;
    ListingWriter writer(options, out, err);
    const std::string start = WithoutTrailingSlash(root);
    try {
        if (options.jobs > 1) {
            RunPipelinedSweep(start, options, writer);
        } else {
            SerialSweep sweep(options, writer);
            WalkDirectories(start, listing::kFilePattern, sweep, options.ArchiveNames());
        }
        writer.Finish();
        target->Commit();
        return writer.Status();
    } catch (const WriteError& e) {
        if (target->Name().empty())
            err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        else
            err << "krz: " << target->Name() << ": " << e.code().message() << std::endl;
    } catch (const std::system_error& e) {
        err << "krz: " << e.what() << std::endl; // the root cannot be read
    } catch (const std::exception& e) {
        reserve.Release(); // memory ran out: room for the last flush and the message
        try {
            writer.Abandon(start, e);
        } catch (const WriteError& write) {
            err << "krz: cannot write the listing: " << write.code().message() << std::endl;
        }
    }
    return 1;
}
