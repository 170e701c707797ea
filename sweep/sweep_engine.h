#pragma once

#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "platform/directory_reading.h"
#include "platform/failure.h"
#include "platform/file_stamp.h"
#include "platform/thread_budget.h"
#include "text/listing.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sweep {
class Engine;
}

// The one sweep of the program, under both the sweep window and `krz sweep`:
// the walk of a tree from its root under the sweep's rules, the directories
// read and the files loaded on several threads, and what they give handed to
// the caller in walk order, as a walk on one thread would give it.
//
// The rules: depth first, a directory's own files before its subdirectories,
// both in list order (NameLess); on the root's device only, following no
// symbolic link to a directory and entering no directory twice. After each
// subdirectory the sweep looks at its parent again: when the parent has
// changed since it was read it is read again, and the sweep goes on with the
// first subdirectory whose name sorts after the one just swept, so a
// subdirectory renamed or removed meanwhile makes it neither skip one nor
// visit one twice, and one made meanwhile is still found when its name comes
// later. A subdirectory gone (or made a link) before its turn is passed by;
// one the user may not enter is an error marked `refused`.

// What a formatter is given for each file, on the thread that loaded it.
struct SweptFile {
    std::string_view name;    // in its directory, its exact bytes
    std::string_view path;    // as the listing names it
    const KRZFile* catalogue; // null when it could not be read, or was not loaded
    const Failure* failure;   // why it could not be read; null when it was, or was not loaded
};

// A part of a file's text that the formatter marks: one of an archive's
// members, or something that could not be read, which names its path and
// its failure; it begins at `at` and runs to the next part.
struct SweptPiece {
    std::size_t at = 0;
    std::string path;
    Failure failure; // none for a member that was read
};

// What a formatter makes of a file.
struct SweptText {
    std::string text;
    std::vector<SweptPiece> pieces; // none when the text is one part of no failure
};

struct SweepSettings {
    std::string root;       // a directory, without a trailing "/" (but "/")
    // Instead of a tree: these files, in this order, each by its path as
    // given (a file that may be an archive is the formatter's to read).
    std::vector<std::string> files;
    bool loadFiles = true;  // load every file, for its details
    bool archives = false;  // walk archives and disc images as directories of their names
    unsigned jobs = 1;      // threads that do the work, the caller's own among them
    // Whether the caller's thread does work it would otherwise wait for
    // (reads, loads, looks at directories) while it takes events. Without
    // it (a window, which must answer at once) Take only waits, up to its
    // deadline, and the caller does no file-system work at all during the
    // sweep; the workers are then `jobs` - 1, at least one. Only when no
    // worker thread can be made at all does such a caller do the work.
    bool callerWorks = true;
    // The process's threads the workers are drawn from (and what the
    // archive and image readers a sweep calls draw on); null: a budget of
    // `jobs` of the sweep's own. Held by the workers, which may end after
    // the engine.
    std::shared_ptr<ThreadBudget> threads;
    // Makes a file's text on the thread that loaded it; without one, a
    // file's event carries its catalogue instead.
    std::function<void(const SweptFile& file, SweptText& text)> format;
    // With a formatter: files that follow one another in a directory and
    // were loaded together are handed out in one event, each with its own
    // record, for a caller that lists them as they come. A file that could
    // not be read ends its event.
    bool joinFiles = false;
    // Bytes of work done ahead of the caller that the sweep holds at most
    // (beyond the few files in the hands of its threads).
    std::size_t budget = std::size_t{32} << 20;
    // For a caller that keeps what earlier sweeps read: asked, on the thread
    // that would read it, whether the file (or, with `archive`, the archive)
    // at `path`, which is `stamp` now, is read. A file not read gives a
    // record with `loaded` false; an archive not read gives its directory
    // event, marked `skipped`, and nothing below it.
    std::function<bool(const std::string& path, bool archive, const FileStamp& stamp)> wanted;
    // For tests: `pause` runs on the caller's thread when the sweep comes to
    // the directory or file `pauseAt` (a path below the root), before it is
    // read, and nothing at or after it in walk order is read before that:
    // a change `pause` makes is seen as a walk on one thread would see it.
    std::string pauseAt;
    std::function<void()> pause;
    // For tests: called on the thread that does it before each directory
    // read and each file load (not for the files of an archive), with its
    // path and whether it is a directory; a slow drive, say. It may run
    // after the engine is destroyed, until the read it comes before ends.
    std::function<void(const std::string& path, bool directory)> beforeRead;
};

// What a sweep holds ahead of its caller, in bytes (for tests and benchmarks).
struct SweepHeld {
    std::size_t now = 0;  // counted now
    std::size_t peak = 0; // the most it was
};

// One file of a file event, as the sweep found it.
struct SweptRecord {
    std::string_view name;     // in its directory, its exact bytes (held by the event's `entries`)
    std::size_t textAt = 0;    // its part of the event's text,
    std::size_t textEnd = 0;   // from textAt to textEnd
    listing::SweepTally tally; // what it adds to the totals
    bool loaded = false;       // a load was made (or failed)
    bool valid = false;        // loaded: it is a K2000 file
    bool damaged = false;      // loaded: its object walk met damaged data
    Failure failure;           // why it could not be read; kind none when it was
    FileStamp stamp;           // with `wanted`: as it was before it was read
};

struct SweepEvent {
    enum class Kind {
        directory, // entered: `path`, `files`, `entries`
        file,      // `records`, in their directory `directory`; their text, or one catalogue
        error,     // something that could not be read: `path`, `failure`
    };
    Kind kind = Kind::directory;
    std::string path;
    std::size_t files = 0;
    // What the directory lists; a file event's records name files of it.
    std::shared_ptr<const DirectoryEntries> entries;
    // A file's directory, as `path` of its directory's event ("" for the
    // files given to the sweep by their paths).
    std::shared_ptr<const std::string> directory;
    std::vector<SweptRecord> records;   // one per file, in walk order
    std::unique_ptr<KRZFile> catalogue; // the one file's, loaded without a formatter
    std::string text;                   // what the formatter made of the files,
    std::vector<SweptPiece> pieces;     // in its pieces
    listing::SweepTally tally;          // what the files add to the totals, all together
    Failure failure;                    // an error's
    bool refused = false; // an error: a directory below the root that the user may not enter, passed by
    // A directory that is an archive or disc image; a file that is a member
    // of one; an error: what an archive could not read.
    bool archive = false;
    bool skipped = false; // an archive not read (see `wanted`)
    // A directory: the archives and disc images it holds that the sweep
    // passes by, not asked to walk them (SweepSettings::archives).
    std::size_t archivesPassedBy = 0;
    FileStamp stamp;      // with `wanted`: an archive's, before it was read

    // The path of record `i` as the listing names it.
    std::string PathOf(std::size_t i) const;
    // The record that failed; it ends its event. Null when none did.
    const SweptRecord* Failed() const
    {
        return !records.empty() && records.back().failure ? &records.back() : nullptr;
    }
};

class SweepEngine {
public:
    // Starts the sweep. Throws std::system_error naming the root when it
    // cannot be opened.
    explicit SweepEngine(SweepSettings settings);
    // Ends the sweep: no read or load starts after it. With `callerWorks`
    // it waits for the reads in flight; without, it returns at once and
    // the workers end after them.
    ~SweepEngine();
    SweepEngine(const SweepEngine&) = delete;
    SweepEngine& operator=(const SweepEngine&) = delete;

    enum class Taken { event, later, end };
    // The next event in walk order, waiting at most `wait` for it (`later`
    // when it is not there by then); `end` once the walk is over or stopped.
    Taken Take(SweepEvent& event, std::chrono::nanoseconds wait = std::chrono::nanoseconds::max());
    // Loads file `name` of the directory entered last (`path` names it) on
    // a worker, while the caller goes on taking its own events: the future
    // gives the catalogue, or throws std::system_error naming `path`
    // (std::future_error when the sweep ended first). With no worker at all
    // it is loaded on the caller's thread before this returns.
    std::future<std::unique_ptr<KRZFile>> LoadSoon(const std::string& name, const std::string& path);
    SweepHeld Held() const;

private:
    std::unique_ptr<sweep::Engine> engine_;
};
