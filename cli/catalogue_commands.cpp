/*
 * Registers the catalogue's commands on a CLI11 parser and carries out the chosen one. The
 * constructor ties options to members, parsing fills those members, and then Run calls the one
 * method that matches. That method opens the catalogue for reading, inspecting or writing, gathers
 * its text in one output buffer and returns the exit status. Adding and rebuilding share a helper
 * that sweeps roots one by one and remembers whether anything went wrong. Failures of the
 * catalogue travel up as exceptions, and Run turns them into one line on the error stream and
 * status 1.
 */
#include "cli/catalogue_commands.h"

#include "text/size_text.h"
#include "catalogue/catalogue_add.h"
#include "catalogue/catalogue_check.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_dupes.h"
#include "catalogue/catalogue_find.h"
#include "catalogue/catalogue_messages.h"
#include "catalogue/catalogue_rebuild.h"
#include "catalogue/catalogue_volumes.h"
#include "cli/json_record.h"
#include "cli/output_sink.h"
#include "text/listing.h"
#include "text/shown_name.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <memory>
#include <ostream>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDefaultTimeoutSeconds = 600;

// How long a write waits for another krz that is writing the catalogue.
int BusyTimeoutMs()
{
    // Unset and empty both mean the default. The value is in seconds and may have a fraction:
    // "0.25" gives 250 ms.
    if (const char* seconds = std::getenv("KRZ_CATALOGUE_TIMEOUT"); seconds && *seconds)
        return static_cast<int>(std::strtod(seconds, nullptr) * 1000);
    return kDefaultTimeoutSeconds * 1000;
}

// The system's tables, which the tests replace with their own (a disc
// "mounted" at a folder of theirs).
SystemTables Tables()
{
    // A variable that is not set leaves its field as SystemTables initialises it.
    SystemTables tables;
    if (const char* file = std::getenv("KRZ_TEST_MOUNTINFO"))
        tables.mountInfo = file;
    if (const char* dir = std::getenv("KRZ_TEST_DISK_LINKS"))
        tables.diskLinks = dir;
    return tables;
}

// Local time to the minute, which takes 16 characters of the 32. A time that localtime_r cannot
// convert gives an empty string, since the buffer starts out empty.
std::string LocalTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
    char text[32] = "";
    if (::localtime_r(&time, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// For the commands that only read. An empty `given` means the default path, the same rule as
// CataloguePath; the writing commands go through CatalogueForWriting instead.
std::unique_ptr<Database> Open(const std::string& given, CatalogueAccess access)
{
    return OpenCatalogue(given.empty() ? DefaultCataloguePath() : given, access, BusyTimeoutMs());
}

// Writes what a command prints through one buffer; a failed write ends it.
class Output {
public:
    Output() : sink_(STDOUT_FILENO) {}
    std::string& Text() { return sink_.Buffer(); }
    // Called after a complete line or record, so that long output leaves in large writes instead
    // of piling up in memory.
    void Line() { sink_.FlushIfFull(); }
    // Writes what is left in the buffer. It has to come before the exit status is settled, as a
    // failure of this last write must still be able to change it.
    void Finish() { sink_.Flush(); }

private:
    OutputSink sink_;
};

// A hit as a line: where the file opens now ("/media/ann/SAMPLES1/PIANOS/
// GRAND.KRZ", "/home/ann/DISK02.IMG/CHOIR/AAHS.KRZ"), or the disc that holds
// it when it is not present ("FLOPPY01: CHOIR/AAHS.KRZ"), then for an object
// ": NUMBER TYPE NAME". Names shown for a terminal: a find may go to one.
void AppendFoundLine(std::string& text, const FoundItem& item)
{
    // `place` must be set: it alone decides between the two forms, and only a present item's
    // openPath is used.
    if (item.place->Present()) {
        AppendShownName(text, item.openPath, ShownFor::terminal);
    } else {
        AppendShownName(text, item.volume, ShownFor::terminal);
        text += ": ";
        AppendShownName(text, item.path, ShownFor::terminal);
    }
    if (item.object) {
        text += ": ";
        AppendNumber(text, item.number);
        text += ' ';
        AppendShownName(text, item.type, ShownFor::terminal);
        text += ' ';
        AppendShownName(text, item.name, ShownFor::terminal);
    }
    text += '\n';
}

// The same as a JSON record, its keys in byte order; the exact bytes.
void AppendFoundRecord(std::string& text, const FoundItem& item)
{
    using namespace json_record;
    // Puts the comma before the key, so it serves every key but the first. The first is "entry"
    // for an object and "label" for a file, and both are written without it.
    const auto key = [&text](std::string_view name) {
        text += ',';
        AppendKey(text, name);
    };
    text += '{';
    if (item.object) {
        AppendKey(text, "entry");
        AppendNumber(text, item.entry);
        text += ',';
    }
    AppendKey(text, "label");
    AppendString(text, item.label);
    if (item.object) {
        key("name");
        AppendString(text, item.name);
        key("number");
        AppendNumber(text, item.number);
    }
    if (item.place->Present()) {
        text += ',';
        // "open" exists only for a file that can be opened now. A path that is not UTF-8 also gets
        // its bytes in "open_base64", which still sorts before "path".
        AppendPathField(text, "open", item.openPath);
    }
    text += ',';
    AppendPathField(text, "path", item.path);
    key("present");
    text += item.place->Present() ? "true" : "false";
    key("size");
    AppendNumber(text, item.size);
    if (item.object) {
        key("type");
        AppendString(text, item.type);
    }
    // "volume" is a prefix of "volume_number" and so comes first in byte order.
    key("volume");
    AppendString(text, item.volume);
    key("volume_number");
    AppendNumber(text, item.volumeId);
    text += "}\n";
}

} // namespace

// CLI11 keeps references to the members given here and fills them when the command line is parsed,
// so this object must stay alive and at the same address until then. Some members serve two
// commands: volume_ is set by `remove` and by `find --volume`, json_ by `find` and by `dupes`.
CatalogueCommands::CatalogueCommands(CLI::App& app)
{
    auto* catalogue = app.add_subcommand("catalogue", "Keep every sweep in a catalogue, also of discs not plugged in.");
    // `krz catalogue` alone is a usage error: exactly one of its subcommands must follow.
    catalogue->require_subcommand(1);
    const auto dbOption = [this](CLI::App* command) {
        command->add_option("--db", db_, "The catalogue (default: $XDG_DATA_HOME/krzsweeper/catalogue.sqlite).");
    };
    add_ = catalogue->add_subcommand("add", "Sweep each ROOT (a directory, a mounted volume or a disc image) into the catalogue.");
    add_->add_flag("--archives", archives_, "Read archives and disc images inside the tree too.");
    dbOption(add_);
    add_->add_option("ROOT", roots_, "A directory, a mounted volume, or a disc image or archive.")->required();
    list_ = catalogue->add_subcommand("list", "List the catalogued volumes, mounted or not.");
    list_->add_flag("--names", names_, "Only the volumes' names, one a line (for shell completion).");
    dbOption(list_);
    remove_ = catalogue->add_subcommand("remove", "Remove volume V (its number, name, label, UUID or root) from the catalogue.");
    dbOption(remove_);
    remove_->add_option("V", volume_, "The volume, as `krz catalogue list` shows it.")->required();
    check_ = catalogue->add_subcommand("check", "Check the catalogue for damage and say what is damaged.");
    dbOption(check_);
    rebuild_ = catalogue->add_subcommand("rebuild", "Make the catalogue anew from the volumes that can be read now.");
    dbOption(rebuild_);

    find_ = app.add_subcommand("find", "Find every object and .KRZ file whose name contains TEXT (letter case ignored).");
    find_->add_option("--type", type_, "Only objects of this type (Program, Keymap, Sample, ...).");
    find_->add_option("--volume", volume_, "Only on volume V.");
    find_->add_flag("--json", json_, "One JSON object per match, one per line.");
    dbOption(find_);
    find_->add_option("TEXT", text_, "What the names contain.")->required();

    dupes_ = app.add_subcommand("dupes", "Show the groups of .KRZ files in the catalogue that are copies of each other.");
    dupes_->add_flag("--json", json_, "One JSON object per group, one per line.");
    // The transform turns the text into bytes before it reaches minSize_: "64K" becomes 65536.
    // With `false`, K and KB both count 1024.
    dupes_->add_option("--min-size", minSize_, "Only files of at least N bytes (K, M and G suffixes count 1024s).")
        ->transform(CLI::AsSizeValue(false));
    dbOption(dupes_);
}

// A CLI::App converts to true once it was met on the command line, so this has a meaning only
// after parsing.
bool CatalogueCommands::Chosen() const
{
    return *add_ || *list_ || *remove_ || *check_ || *rebuild_ || *find_ || *dupes_;
}

// The path for commands that open the catalogue for writing or inspection, and for the failure
// line in Run, so that a message names the same file the command used.
std::string CatalogueCommands::CataloguePath() const { return db_.empty() ? DefaultCataloguePath() : db_; }

// Tests the commands in turn and takes `dupes` when no other matched, so it must be called only
// when Chosen() is true.
int CatalogueCommands::Run(std::ostream& err)
{
    try {
        if (*add_)
            return RunAdd(err);
        if (*list_)
            return RunList(err);
        if (*remove_)
            return RunRemove(err);
        if (*check_)
            return RunCheck(err);
        if (*rebuild_)
            return RunRebuild(err);
        if (*find_)
            return RunFind(err);
        return RunDupes(err);
    } catch (const WriteError& e) {
        err << "krz: cannot write the listing: " << e.code().message() << std::endl;
    } catch (const std::exception& e) {
        // Anything that is not a failure of the catalogue, such as a programming error, is left to
        // the caller.
        if (!IsCatalogueFailure(e))
            throw;
        err << "krz: " << CatalogueFailureLine(CataloguePath(), e) << std::endl;
    }
    return 1;
}

// Adds roots to a catalogue, each with its line on stdout and what could
// not be read on stderr; the exit status of them all.
class Adder {
public:
    // The callbacks set here hold `this`, so an Adder has to stay where it was made; its mutex
    // already keeps it from being copied or moved.
    Adder(std::ostream& err, Output& out) : err_(err), out_(out)
    {
        options_.tables = Tables();
        options_.unreadable = [this](const std::string& path, const std::string& reason) {
            err_ << "krz: " << ShownName(path, ShownFor::terminal) << ": " << ShownName(reason, ShownFor::terminal)
                 << std::endl;
            // The status only ever goes from 0 to 1: one unreadable file marks the whole command,
            // even when its root and all later ones are added.
            status_ = 1;
        };
        // A test seam: the path of every file and archive read, one a line.
        if (const char* log = std::getenv("KRZ_TEST_LOAD_LOG")) {
            // Appending lets several runs collect in one log.
            loads_.open(log, std::ios::app);
            options_.sweep.reading = [this](const std::string& path) {
                const std::lock_guard lock(loadsLock_);
                loads_ << path << '\n' << std::flush;
            };
        }
    }

    // Adds `root` and puts a catalogue made for it in place; false when the
    // root could not be swept (nothing was added).
    bool Add(CatalogueForWriting& catalogue, const std::string& root, bool archives)
    {
        // Set anew for each root because options_ is shared by them all, and a rebuild gives each
        // root its own choice.
        options_.sweep.archives = archives;
        try {
            out_.Text() += AddSummaryLine(AddAndPlace(catalogue, root, options_));
            out_.Text() += '\n';
            // Flushed per root, so that its line is out before the next root's sweep begins and
            // keeps its place among the messages on the error stream.
            out_.Finish();
            return true;
        } catch (const std::runtime_error& e) {
            if (IsCatalogueFailure(e))
                throw; // the catalogue's failures end the command
            // A root that cannot be swept: its transaction was never committed.
            err_ << "krz: " << NotAddedLine(e) << std::endl;
            status_ = 1;
            return false;
        }
    }
    int Status() const { return status_; }

private:
    std::ostream& err_;
    Output& out_;
    AddOptions options_;
    int status_ = 0;
    std::ofstream loads_;
    std::mutex loadsLock_; // the sweep reads on several threads
};

// All roots go into one open catalogue. A root that cannot be swept does not stop those after it;
// Add's result can be ignored because the Adder keeps the status.
int CatalogueCommands::RunAdd(std::ostream& err)
{
    CatalogueForWriting catalogue(CataloguePath(), BusyTimeoutMs());
    Output out;
    Adder adder(err, out);
    for (const std::string& root : roots_)
        adder.Add(catalogue, root, archives_);
    return adder.Status();
}

// Damage is the result of this command, not a failure of it: it is printed on stdout like a clean
// result, and only the status tells them apart, 1 against 0.
int CatalogueCommands::RunCheck(std::ostream& /*err*/)
{
    const std::string path = CataloguePath();
    const auto db = OpenCatalogue(path, CatalogueAccess::inspect, BusyTimeoutMs());
    const CatalogueCheck check = CheckCatalogue(*db);
    Output out;
    std::string& text = out.Text();
    text += ShownName(path, ShownFor::terminal);
    if (check.damage.empty()) {
        text += ": no damage found (" + Counted(check.volumes, "volume", "volumes") + ", " +
                Counted(check.files, "file", "files") + ")\n";
        out.Finish();
        return 0;
    }
    text += ": the catalogue is damaged:\n";
    for (const std::string& damage : check.damage)
        text += '\t' + damage + '\n';
    // `more` counts the damage found beyond the entries listed above.
    if (check.more > 0)
        text += "\tand " + std::to_string(check.more) + " more\n";
    text += "`krz catalogue rebuild` makes a new catalogue from the volumes that can be read now and keeps this one "
            "beside it.\n";
    out.Finish();
    return 1;
}

// Works in three steps: plan from what the damaged catalogue still tells, sweep the present
// volumes into a fresh one, then report what was left out and where the old one is kept.
int CatalogueCommands::RunRebuild(std::ostream& err)
{
    const std::string path = CataloguePath();
    RebuildPlan plan;
    {
        // The inner scope closes the damaged catalogue before RebuildCatalogue puts another in its
        // place; only the plan outlives it.
        const auto damaged = OpenCatalogue(path, CatalogueAccess::inspect, BusyTimeoutMs());
        plan = PlanRebuild(*damaged, Tables());
    }
    // Both refusals come before RebuildCatalogue is called, so the existing catalogue is not
    // replaced by an empty one. This one is for a list of volumes that gave nothing at all; the
    // next is for volumes that are known but all absent.
    if (plan.present.empty() && plan.absent.empty())
        throw CatalogueError(path + ": cannot tell which volumes the catalogue holds" +
                             (plan.unreadable.empty() ? std::string() : " (" + plan.unreadable + ")") +
                             "; nothing was rebuilt");
    if (plan.present.empty())
        throw CatalogueError(path + ": none of its " + Counted(static_cast<std::int64_t>(plan.absent.size()), "volume", "volumes") +
                             " can be read now (mount them, or put their images back); nothing was rebuilt");
    Output out;
    Adder adder(err, out);
    // The callback runs for a root of the plan with the fresh catalogue to fill. The returned name
    // is where the damaged catalogue was kept, for the last line.
    const std::string kept =
        RebuildCatalogue(path, plan, BusyTimeoutMs(), [&](CatalogueForWriting& fresh, const RebuildRoot& root) {
            adder.Add(fresh, root.path, root.archives);
        });
    std::string& text = out.Text();
    // Volumes left out are reported but do not change the status, which comes from the Adder
    // alone.
    for (const RebuildRoot& root : plan.absent)
        text += "left out, not mounted: " + ShownName(root.name, ShownFor::terminal) + ", " +
                Counted(root.files, "file", "files") + '\n';
    if (!plan.unreadable.empty())
        text += "left out: the volumes past what could be read of the list (" + plan.unreadable + ")\n";
    text += "rebuilt " + ShownName(path, ShownFor::terminal) + " from " +
            Counted(static_cast<std::int64_t>(plan.present.size()), "volume", "volumes") + "; the damaged catalogue is " +
            ShownName(kept, ShownFor::terminal) + '\n';
    out.Finish();
    return adder.Status();
}

// The names form needs only the stored volumes; the full form also reads the system's tables to
// tell where each volume is now.
int CatalogueCommands::RunList(std::ostream& /*err*/)
{
    const auto db = Open(db_, CatalogueAccess::read);
    Output out;
    if (names_) {
        std::vector<std::string> names;
        for (const auto& [id, volume] : ListedVolumes(*db))
            names.push_back(volume.name);
        // Sorting must come first, as std::unique drops only neighbours that are equal. Two
        // volumes named "FLOPPY01" thus give one line.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names) {
            out.Text() += ShownName(name, ShownFor::terminal) + '\n';
            out.Line();
        }
        out.Finish();
        return 0;
    }
    for (const CataloguedVolume& volume : ListVolumes(*db, Tables())) {
        std::string& text = out.Text();
        AppendNumber(text, volume.id);
        // Tabs separate the fields, so a script can split on them; the UUID is an extra last field
        // that only some volumes have.
        text += '\t' + ShownName(volume.name, ShownFor::terminal) + '\t';
        AppendNumber(text, volume.files);
        text += " files\t";
        AppendNumber(text, volume.objects);
        text += " objects\tswept " + LocalTime(volume.sweptAt) + '\t';
        text += PlaceText(volume.place);
        if (!volume.uuid.empty())
            text += "\tUUID " + volume.uuid;
        text += '\n';
        out.Line();
    }
    out.Finish();
    return 0;
}

int CatalogueCommands::RunRemove(std::ostream& /*err*/)
{
    CatalogueForWriting catalogue(CataloguePath(), BusyTimeoutMs());
    // The removed volume is handed back, so the line can still describe it after its removal.
    const CataloguedVolume volume = RemoveVolume(catalogue.Db(), volume_);
    Output out;
    out.Text() += RemovedVolumeLine(volume) + '\n';
    out.Finish();
    return 0;
}

// Finding nothing is no error: the output is empty and the status 0.
int CatalogueCommands::RunFind(std::ostream& /*err*/)
{
    const auto db = Open(db_, CatalogueAccess::read);
    CatalogueFinder finder(*db, Tables());
    FindQuery query;
    query.text = text_;
    query.type = type_;
    // Resolved once, before the search. One name may stand for several volumes; without --volume
    // the query's list stays as it was made.
    if (!volume_.empty())
        query.volumes = VolumesNamed(*db, volume_);
    Output out;
    // Each hit is formatted as it arrives, so the matches are never all held in memory.
    finder.Find(query, [&](const FoundItem& item) {
        if (json_)
            AppendFoundRecord(out.Text(), item);
        else
            AppendFoundLine(out.Text(), item);
        out.Line();
    });
    out.Finish();
    return 0;
}

// Without --min-size the limit is 0. In JSON a group of two reads
// {"copies":2,"files":[{...},{...}],"objects":N,"size_of_file":N}, its keys in byte order.
int CatalogueCommands::RunDupes(std::ostream& /*err*/)
{
    const auto db = Open(db_, CatalogueAccess::read);
    Output out;
    for (const DupeGroup& group : FindDupes(*db, minSize_)) {
        std::string& text = out.Text();
        if (json_) {
            text += '{';
            json_record::AppendKey(text, "copies");
            AppendNumber(text, static_cast<std::int64_t>(group.copies.size()));
            text += ',';
            json_record::AppendKey(text, "files");
            text += '[';
            for (std::size_t i = 0; i < group.copies.size(); ++i) {
                // The comma goes before every copy but the first.
                text += i ? ",{" : "{";
                json_record::AppendPathField(text, "path", group.copies[i].path);
                text += ',';
                json_record::AppendKey(text, "volume");
                json_record::AppendString(text, group.copies[i].volume);
                text += '}';
            }
            text += "],";
            json_record::AppendKey(text, "objects");
            AppendNumber(text, group.objects);
            text += ',';
            json_record::AppendKey(text, "size_of_file");
            AppendNumber(text, group.size);
            text += "}\n";
        } else {
            AppendNumber(text, static_cast<std::int64_t>(group.copies.size()));
            text += " copies, ";
            AppendNumber(text, group.objects);
            text += " Objects, File size: " + Bkm(group.size) + '\n';
            for (const DupeCopy& copy : group.copies)
                text += '\t' + copy.volume + ": " + copy.path + '\n';
            // A blank line ends each group, the last one too.
            text += '\n';
        }
        out.Line();
    }
    out.Finish();
    return 0;
}
