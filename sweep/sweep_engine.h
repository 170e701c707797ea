#pragma once

#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "platform/directory_reading.h"
#include "platform/failure.h"
#include "platform/file_stamp.h"
#include "text/listing.h"

#include <chrono>
#include <cstddef>
#include <functional>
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
    std::string_view name;    // in its directory
    std::string_view path;    // as the listing names it
    const KRZFile* catalogue; // null when it could not be read, or was not loaded
    std::string_view reason;  // why it could not be read; empty when it was, or was not loaded
};

// A part of a file's text (a file, or one of an archive's members or
// errors): it begins at `at`, and one that tells of a failure carries its
// message, to be given once the text before it is out.
struct SweptPiece {
    std::size_t at = 0;
    std::string error;
};

// What a formatter makes of a file.
struct SweptText {
    std::string text;
    std::vector<SweptPiece> pieces; // none when the text is one piece of no failure
};

struct SweepSettings {
    std::string root;       // a directory, without a trailing "/" (but "/")
    // Instead of a tree: these files, in this order, each by its path as
    // given (a file that may be an archive is the formatter's to read).
    std::vector<std::string> files;
    bool loadFiles = true;  // load every file, for its details
    bool archives = false;  // walk archives and disc images as directories of their names
    unsigned jobs = 1;      // threads that do the work, the caller's own among them
    // Makes a file's text on the thread that loaded it; without one, a
    // file's event carries its catalogue instead.
    std::function<void(const SweptFile& file, SweptText& text)> format;
    // With a formatter: the texts of files that follow one another in a
    // directory and were loaded together are handed out as one event, for a
    // caller that writes them as they come. A file that could not be read
    // ends its event, which then names it and its reason.
    bool joinFiles = false;
    // Bytes of work done ahead of the caller that the sweep holds at most
    // (beyond the few files in the hands of its threads).
    std::size_t budget = std::size_t{64} << 20;
    // For a caller that keeps what earlier sweeps read: asked, on the thread
    // that would read it, whether the file (or, with `archive`, the archive)
    // at `path`, which is `stamp` now, is read. A file not read gives an
    // event with `loaded` false; an archive not read gives its directory
    // event, marked `skipped`, and nothing below it.
    std::function<bool(const std::string& path, bool archive, const FileStamp& stamp)> wanted;
    // For tests: `pause` runs on the caller's thread when the sweep comes to
    // the directory or file `pauseAt` (a path below the root), before it is
    // read, and nothing at or after it in walk order is read before that:
    // a change `pause` makes is seen as a walk on one thread would see it.
    std::string pauseAt;
    std::function<void()> pause;
};

struct SweepEvent {
    enum class Kind {
        directory, // entered: `path`, `files`, `entries`
        file,      // `path` (but see `directory`), `name`, and its catalogue or text, `tally`, `reason`;
                   // `files` files in one (see joinFiles), the last of them named
        error,     // something that could not be read: `path`, `reason`, `refused`
    };
    Kind kind = Kind::directory;
    std::string path;
    std::size_t files = 0;
    std::shared_ptr<const DirectoryEntries> entries; // what the directory lists
    std::string name;
    // A file's directory, as `path` of its directory's event. A formatted
    // file that was read leaves `path` empty: its text says all there is.
    std::shared_ptr<const std::string> directory;
    std::unique_ptr<KRZFile> catalogue; // loaded, without a formatter
    std::string text;                   // what the formatter made,
    std::vector<SweptPiece> pieces;     // in its pieces
    listing::SweepTally tally;          // what the file adds to the totals
    bool loaded = false;                // the file was loaded (or its load failed)
    std::string reason;                 // why it could not be read; empty when it was
    bool refused = false;               // an error: a directory the user may not enter
    FailureKind failure = FailureKind::none; // an error of an archive or image: its kind
    // A directory that is an archive or disc image; a file that is a member
    // of one; an error: what an archive could not read.
    bool archive = false;
    bool skipped = false; // an archive not read (see `wanted`)
    FileStamp stamp;      // with `wanted`: the file's or the archive's, before it was read
};

class SweepEngine {
public:
    // Starts the sweep. Throws std::system_error naming the root when it
    // cannot be opened.
    explicit SweepEngine(SweepSettings settings);
    ~SweepEngine(); // ends the sweep and waits for its threads
    SweepEngine(const SweepEngine&) = delete;
    SweepEngine& operator=(const SweepEngine&) = delete;

    enum class Taken { event, later, end };
    // The next event in walk order, waiting at most `wait` for it (`later`
    // when it is not there by then); `end` once the walk is over or stopped.
    Taken Take(SweepEvent& event, std::chrono::nanoseconds wait = std::chrono::nanoseconds::max());
    // Loads now, on the caller's thread, the file of the event just taken
    // that was not loaded; throws std::system_error naming its path.
    std::unique_ptr<KRZFile> Load(const SweepEvent& file);
    // Nothing more is read or handed out; Take gives `end`.
    void Stop();

private:
    std::unique_ptr<sweep::Engine> engine_;
};
