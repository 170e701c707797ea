/*
 * Runs one sweep from its root to an exit status. Events are pulled from the engine one at a time
 * and passed to the listing writer, whose bytes go through the sink to the target's descriptor.
 * The target is committed only after the writer has finished, so a failure on the way leaves
 * before that step and the status is 1.
 */
#include "cli/sweep_command.h"

#include "cli/file_block.h"
#include "cli/listing_target.h"
#include "cli/listing_writer.h"
#include "cli/memory_reserve.h"
#include "cli/output_sink.h"
#include "platform/failure.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"
#include "sweep/sweep_engine.h"

#include <optional>
#include <ostream>
#include <system_error>

namespace {

SweepSettings SettingsFor(const std::string& root, const SweepOptions& options)
{
    SweepSettings settings;
    settings.root = WithoutTrailingSlash(root);
    settings.loadFiles = options.LoadsFiles();
    settings.archives = options.archives;
    settings.jobs = options.jobs;
    // The callback holds `options` by reference, so the options must outlive the engine that is
    // given these settings.
    settings.format = [&options](const SweptFile& file, SweptText& text) { AppendFileBlock(text.text, options, file); };
    settings.joinFiles = true;
    settings.pauseAt = options.pauseAt;
    settings.pause = options.pause;
    return settings;
}

} // namespace

int RunSweep(const std::string& root, const SweepOptions& options, std::ostream& err)
{
    // An optional, so that opening can fail inside its own try while the target lives on for the
    // handlers below.
    std::optional<ListingTarget> target;
    try {
        target.emplace(options.output);
    } catch (const std::system_error& e) {
        err << "krz: " << options.output << ": " << e.code().message() << std::endl;
        return 1;
    }
    OutputSink out(target->Fd());
    // Taken before the sweep starts, while there is still memory to hold back.
    MemoryReserve reserve;
    ListingWriter writer(options, out, err);
    // The event paths are compared with this below, so it must be spelled as the root given to the
    // engine.
    const std::string start = WithoutTrailingSlash(root);
    try {
        SweepEngine sweep(SettingsFor(start, options));
        SweepEvent event;
        while (sweep.Take(event) == SweepEngine::Taken::event) {
            // A root that is a file but no disc image or archive is no sweep at all.
            if (event.kind == SweepEvent::Kind::error && event.failure.kind == FailureKind::notArchive &&
                event.path == start) {
                err << "krz: " << ShownName(start, ShownFor::terminal) << ": "
                    << "not a folder, disc image or archive, which a sweep takes (krz list lists a file)" << std::endl;
                return 1;
            }
            // A refusal by the writer ends the loop but is no failure here: the listing so far is
            // finished and committed, and the writer's status tells the rest.
            if (!writer.Take(event))
                break;
        }
        writer.Finish();
        target->Commit();
        return writer.Status();
    } catch (const WriteError& e) {
        // WriteError is itself a system_error, so its handler must stand first or a failed write
        // would be reported as an unreadable root.
        if (target->Name().empty())
            err << "krz: cannot write the listing: " << e.code().message() << std::endl;
        else
            err << "krz: " << target->Name() << ": " << e.code().message() << std::endl;
    } catch (const std::system_error& e) {
        err << "krz: " << ShownName(e.what(), ShownFor::terminal) << std::endl; // the root cannot be read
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
