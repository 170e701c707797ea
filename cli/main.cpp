// krz: the command-line companion of the desktop tool.
#include "cli/list_command.h"
#include "cli/sweep_command.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false); // listings can be long: let the streams buffer freely
    CLI::App app{"Lists what K2000 object files (.KRZ) hold.", "krz"};
    app.set_version_flag("--version", std::string("krz ") + KRZ_VERSION);
    app.require_subcommand(1);

    bool json = false;
    std::vector<std::string> files;
    auto* list = app.add_subcommand("list", "List the objects and size totals of each FILE.");
    list->add_flag("--json", json, "One JSON object per file, one per line.");
    list->add_option("FILE", files, "A .KRZ file.")->required();

    std::string root;
    SweepOptions sweepOptions;
    bool noSummary = false;
    bool noObjects = false;
    auto* sweep = app.add_subcommand(
        "sweep", "List every .KRZ file under DIR, as the sweep window's report file does (CR LF line ends).");
    sweep->add_flag("--no-summary", noSummary, "Leave out each file's summary line.");
    sweep->add_flag("--no-objects", noObjects, "Leave out the object lines.");
    sweep->add_option("DIR", root, "The directory to sweep.")->required();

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
        if (*list)
            return RunList(files, json, std::cout, std::cerr);
        if (*sweep) {
            sweepOptions.summary = !noSummary;
            sweepOptions.objects = !noObjects;
            return RunSweep(root, sweepOptions, std::cout, std::cerr);
        }
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "krz: " << e.what() << '\n';
        return 1;
    }
    return 2;
}
