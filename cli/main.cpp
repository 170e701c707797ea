// krz: the command-line companion of the desktop tool.
#include "cli/catalogue_commands.h"
#include "cli/list_command.h"
#include "cli/output_sink.h"
#include "cli/sweep_command.h"
#include "platform/failure.h"
#include "platform/thread_budget.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: krz list [--json] FILE...\n"
                               "       krz sweep [OPTIONS] [DIR] | catalogue | find | dupes     (see `krz --help`)\n";


// Reading archives builds a tree of every member on a worker thread, whose
// heap grows by the page beyond the room it was made with (one mprotect
// per page): so it is made with room for most archives.
void PrepareForArchives()
{
    ::mallopt(M_TOP_PAD, 64 << 20); // virtual: pages are only touched as they are used
}

// A sweep opens many directories at once; the soft limit on descriptors
// (1,024 by default) is raised to the hard one, as file managers and
// compilers do.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    KeepStandardDescriptors();
    RaiseDescriptorLimit();
    if (argc <= 1) {
        std::cerr << kUsage;
        return 2;
    }
    CLI::App app{"Lists what K2000 object files (.KRZ) hold.", "krz"};
    app.set_version_flag("--version", std::string("krz ") + KRZ_VERSION);
    app.require_subcommand(1);

    bool json = false;
    std::vector<std::string> files;
    auto* list = app.add_subcommand("list", "List the objects and size totals of each FILE.");
    list->add_flag("--json", json, "One JSON object per file, one per line.");
    list->add_option("FILE", files, "A .KRZ file, or an archive, disc image or disk image: its .KRZ members.")
        ->required()
        ->type_name("");

    std::string root = ".";
    SweepOptions options;
    options.jobs = ThreadBudget::DefaultThreads();
    bool noSummary = false;
    bool noObjects = false;
    auto* sweep = app.add_subcommand(
        "sweep", "List every .KRZ file under DIR, as the sweep window's report file does (CR LF line ends).");
    auto* noSummaryFlag = sweep->add_flag("--no-summary", noSummary, "Leave out each file's summary line.");
    auto* noObjectsFlag = sweep->add_flag("--no-objects", noObjects, "Leave out the object lines.");
    sweep->add_option("-o,--output", options.output,
                      "Write the listing to FILE, replacing it only once the sweep has finished.")
        ->type_name("FILE");
    bool progress = false;
    bool noProgress = false;
    sweep->add_flag("--progress", progress, "Show a progress line on stderr (the default on a terminal).")
        ->excludes(sweep->add_flag("--no-progress", noProgress, "Show no progress line."));
    sweep->add_flag("--lf", options.lf, "End lines with LF instead of CR LF.");
    sweep->add_flag("--json", options.json, "One JSON object per .KRZ file, one per line.")
        ->excludes(noSummaryFlag)
        ->excludes(noObjectsFlag);
    sweep->add_flag("--stop-at-error", options.stopAtError,
                    "End the sweep at the first file or directory that cannot be read, as the sweep window does.");
    sweep->add_flag("--archives", options.archives,
                    "Walk archives, disc images and disk images (.iso, .zip, .7z, .img...) as if they were directories.");
    sweep->add_option("-j,--jobs", options.jobs,
                      "Threads that read directories and load files, from 1 to 256 (default: one per core, at most 16).")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u).description("")); // the range is told in the text
    sweep->add_option("DIR", root, "The directory, disc image or disk image to sweep (default: the current directory).")
        ->type_name("");

    CatalogueCommands catalogue(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "krz: " << e.what() << "\n\n" << app.help();
        return 2;
    }

    // A command reports the failures it expects; anything else it lets
    // through (out of memory, say) ends krz here with a message, not a crash.
    try {
        if (*list) {
            PrepareForArchives(); // any FILE may be one
            OutputSink out(STDOUT_FILENO);
            return RunList(files, json, ThreadBudget::DefaultThreads(), out, std::cerr);
        }
        if (*sweep) {
            if (options.archives)
                PrepareForArchives();
            options.summary = !noSummary;
            options.shownFor = options.output.empty() && ::isatty(STDOUT_FILENO) == 1 ? ShownFor::terminal : ShownFor::text;
            options.objects = !noObjects;
            // On by default on a terminal, unless the listing itself scrolls
            // by there: the line would be drawn into the middle of it.
            options.progress =
                progress || (!noProgress && ::isatty(STDERR_FILENO) == 1 &&
                             (!options.output.empty() || ::isatty(STDOUT_FILENO) != 1));
            return RunSweep(root, options, std::cerr);
        }
        if (catalogue.Chosen())
            return catalogue.Run(std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "krz: " << FailureText(e) << '\n';
        return 1;
    }
    return 2;
}
