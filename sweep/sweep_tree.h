#pragma once

#include "archive/archive_tree.h"
#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "text/listing.h"
#include "sweep/sweep_engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The part of the tree a sweep holds: the directories read and not yet
// left by the caller, with what their reads and loads gave. Plain data; the
// engine's lock guards all of it (sweep_engine.cpp says who writes what).

namespace sweep {

// What a load of one file gave.
struct FileResult {
    std::unique_ptr<KRZFile> catalogue; // when loaded and not formatted
    std::string text;                   // what the formatter made of it (and of those joined to it),
    std::vector<SweptPiece> pieces;     // in its pieces
    SweptRecord record;                 // but its name; its text's place within the run's text
    // The files whose texts this one holds: itself and those after it that
    // were joined to it (0: joined to one before it, whose text holds its own).
    std::uint32_t joined = 1;
    std::size_t Bytes() const;
};

// What a loaded file is and adds to the totals, into its record.
void Describe(const KRZFile& krz, SweptRecord& record);

// Joins the texts of `count` results that follow one another into the first
// of each run, each keeping its record; a result that failed ends its run.
void JoinTexts(FileResult* results, std::size_t count);

struct FileSlot {
    enum class State : std::uint8_t { pending, taken, done } state = State::pending;
    FileResult result;
    std::size_t bytes = 0; // of the result, while the sweep holds it
};

struct Node {
    enum class Kind : std::uint8_t {
        directory, // a directory on disk
        archive,   // a file read as an archive or disc image: its tree comes whole from one read
        inside,    // a directory inside an archive, complete from the archive's read
        list,      // the files given to the sweep, each by its own path
    };
    enum class State : std::uint8_t {
        pending, // waiting to be read
        taken,   // being read
        read,
        failed,   // could not be read: `failure`
        gone,     // no longer there, or not to be entered (another volume, a link): passed by
        deferred, // the same directory as one read elsewhere in the sweep: read again only if entered
    };

    std::uint64_t id = 0;
    Node* parent = nullptr;
    std::string name; // below the parent; the root's is its whole path
    std::uint32_t depth = 0;
    Kind kind = Kind::directory;
    State state = State::pending;
    bool identified = false; // `identity` holds what the open found
    bool trusted = false;    // the read saw every change made before it
    DirectoryIdentity identity;
    std::int64_t birth = 0;       // when it was made, where the file system tells; else 0
    std::int64_t readStarted = 0; // file-clock time before the read's look

    std::shared_ptr<DirectoryEntries> entries; // what it lists: files, subdirectories by name
    std::shared_ptr<const std::string> path;   // its whole path, while its files wait to be loaded
    // The thread that works on it (0: any). Deep in a tree the work below a
    // directory stays with the thread that holds it open, so that no thread
    // opens a directory from far above it.
    unsigned owner = 0;
    std::vector<FileSlot> files;               // one per entries->files
    std::vector<std::unique_ptr<Node>> children; // directories and archives, in walk order
    std::vector<ArchiveError> errors;            // of an archive, given after its tree
    Failure failure;                             // of a failed read
    bool refused = false;                        // failed: a directory below the root the user may not enter
    bool skipped = false;                        // an archive not read: the caller knows it
    FileStamp stamp;                             // an archive's, when the caller asks for stamps
    std::size_t heldBytes = 0;                   // counted in the engine's budget for the listing

    bool IsDisk() const { return kind == Kind::directory; }
    // The path of this node below `ancestor` (exclusive), "a/b/c"; empty for the ancestor itself.
    std::string PathBelow(const Node* ancestor) const;
    std::string Path() const { return PathBelow(nullptr); }
};

// What the caller is done with: the nodes it left, and what the events it
// handed out held. Most of it was allocated on the workers' threads, and the
// allocator frees another thread's memory under that thread's arena lock:
// a worker frees it, so that the caller, whom all the output waits for,
// does not.
struct Garbage {
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::string> texts;
    std::vector<std::unique_ptr<KRZFile>> catalogues;
    std::vector<std::shared_ptr<const DirectoryEntries>> entries;
    std::size_t bytes = 0; // of the texts and catalogues

    std::size_t Size() const { return nodes.size() + texts.size() + catalogues.size() + entries.size(); }
    void Take(Garbage& more);     // all of `more`, which is left empty
    void Take(SweepEvent& event); // what the event holds that another thread made
};

// A piece of work: reading a node (firstFile < 0), or loading its files
// from firstFile on.
struct Item {
    Node* node = nullptr;
    std::int32_t firstFile = -1;
    bool IsRead() const { return firstFile < 0; }
};

// Walk order: a directory's own work (its read, then its files in list
// order) before anything below it, subdirectories in NameLess order, depth
// first. Compares through the nodes' parents, so it costs the distance to
// the nearest common ancestor, not the depth.
bool WalkBefore(const Item& a, const Item& b);
struct WalkOrder {
    bool operator()(const Item& a, const Item& b) const { return WalkBefore(a, b); }
};

// Whether `node` lies below `ancestor` (or is it).
bool Within(const Node* node, const Node* ancestor);

// Where a test's pause point lies: a path's components below the root, and
// whether it names a file (the last component) rather than a directory.
struct Place {
    std::vector<std::string> components;
    bool file = false;
};
// Whether work `item` comes before `place` in walk order.
bool ItemBefore(const Item& item, const Place& place);

} // namespace sweep
