#pragma once

#include "archive/archive_tree.h"
#include "krz/krz_file.h"
#include "platform/directory_entries.h"
#include "platform/directory_reading.h"
#include "sweep/sweep_engine.h"
#include "text/listing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The part of the tree a sweep holds: the directories read and not yet left
// by the caller, with what their reads and loads gave. sweep_state.h says
// which thread writes which field, and when.

namespace sweep {

struct Node;

// Where a node lies in walk order, as numbers that compare as the walk goes:
// its index among its parent's children plus one at each level below the
// root (0: the node's own work, before its children), the first four levels
// in `high` and the next four in `low`, 16 bits each (a larger index counts
// as the largest). Deeper levels are not told apart: an order for choosing
// work, not for the output, which the caller keeps.
struct WalkPlace {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    auto operator<=>(const WalkPlace&) const = default;
    // The place of child `index` of a node that lies here at `depth`.
    WalkPlace Child(std::uint32_t depth, std::size_t index) const;
    static WalkPlace Last() { return {~std::uint64_t{0}, ~std::uint64_t{0}}; }
};

// A counted hold on a node. The tree holds each node (its parent's
// `children`), each node holds its parent, and each piece of work holds the
// node it names; the last hold let go of frees the node, on whichever
// thread, and lets go of its parent in turn (in a loop: a deep chain freed
// at once does not recurse).
class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(Node* node);
    NodeRef(const NodeRef& other) : NodeRef(other.node_) {}
    NodeRef(NodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    NodeRef& operator=(NodeRef other) noexcept
    {
        std::swap(node_, other.node_);
        return *this;
    }
    ~NodeRef() { reset(); }
    void reset();
    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    Node& operator*() const { return *node_; }
    explicit operator bool() const { return node_ != nullptr; }

private:
    Node* node_ = nullptr;
};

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

// Bytes a catalogue holds.
std::size_t CatalogueBytes(const KRZFile& catalogue);

// Files loaded together are joined into runs as they are formatted: each
// file's text goes on the end of the run's first text (its record says
// where), while that stays small, so that joining never holds a text twice
// for long; a text in pieces stands alone (its pieces say where its parts
// begin), and a file that failed ends its run.
class TextRuns {
public:
    static constexpr std::size_t kRunBytes = 64 << 10;
    // Makes `made` the text of `result`, which follows the last result
    // given, on the end of the run when it may join it.
    void Add(FileResult& result, std::string& made, bool pieces);
    void End() { run_ = nullptr; }

private:
    FileResult* run_ = nullptr; // the first of the run that is open
};

struct FileSlot {
    enum class State : std::uint8_t { pending, taken, done };
    // pending -> taken by the thread that claims it (compare and swap),
    // taken -> done by that thread once `result` and `bytes` are written
    // (or back to pending when it stopped before it); done is final.
    std::atomic<State> state{State::pending};
    FileResult result;
    std::size_t bytes = 0; // of the result, counted in the budget until it is handed out

    FileSlot() = default;
    FileSlot(FileSlot&& other) noexcept
        : state(other.state.load(std::memory_order_relaxed)), result(std::move(other.result)), bytes(other.bytes)
    {
    }
};

// The look at a disk directory made after one of its subdirectories was read:
// whether the directory is still as it was read, and what it holds now when
// it is not.
struct Look {
    std::uint64_t changes = 0; // the sweep's count of change points just before it (sweep_state.h)
    std::int64_t at = 0;       // the file clock just before it
    bool made = false;         // false: the directory could not be reached; taken as unchanged
    DirectoryIdentity identity;
    // When it differs from the read: its subdirectories (and archives) that
    // sort after the one the look came after, each with its device and inode.
    bool reread = false;
    std::vector<DirectoryRead::Entry> subdirectories;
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
        failed, // could not be read: `failure`
        gone,   // no longer there, or not to be entered (another volume, a link, a loop): passed by
    };

    std::atomic<int> refs{0};

    // Set when it is made, read-only afterwards.
    std::uint64_t id = 0;
    Node* parent = nullptr; // held (NodeRef's count) for as long as this node lives
    std::string name;       // below the parent; the root's is its whole path
    std::uint32_t depth = 0;
    Kind kind = Kind::directory;
    WalkPlace place; // set by the thread that makes it, before it is offered
    // The thread that works on it (0: any). Deep in a tree the work below a
    // directory stays with the thread that holds it open, so that no thread
    // opens a directory from far above it.
    unsigned owner = 0;

    // pending -> taken by the thread that claims the read (compare and swap);
    // taken -> read, failed or gone by that thread once every field below is
    // written (release): who sees the state after it (acquire) may read them.
    std::atomic<State> state{State::pending};
    std::atomic<bool> dropped{false};   // let go of by the caller: its work is not wanted
    std::atomic<bool> cleared{false};   // its children let go of (by Shared::Drop, once: whoever exchanges it first)
    std::atomic<std::int64_t> held{0};  // bytes counted in the budget for it and its files

    // Written by the thread that read it, before its state leaves `taken`.
    bool identified = false;   // `identity` holds what the open found
    bool trusted = false;      // the read saw every change made before it
    DirectoryIdentity identity; // as read; the caller's own view of it after a look is in its frame
    std::int64_t birth = 0;    // when it was made, where the file system tells; else 0
    std::int64_t readStarted = 0; // file-clock time before the read's look
    std::shared_ptr<DirectoryEntries> entries; // what it lists: files, subdirectories by name
    std::shared_ptr<const std::string> path;   // its whole path, for its files' loads
    std::vector<FileSlot> files;               // one per entries->files (each slot: FileSlot's rule)
    // Directories and archives, in walk order; after the read only the
    // caller changes it (Replan, and letting go of a child it has left) or
    // Shared::Drop, which empties it once the node is dropped and published.
    std::vector<NodeRef> children;
    std::vector<ArchiveError> errors; // of an archive, given after its tree
    Failure failure;                  // of a failed read
    bool refused = false;             // failed: a directory below the root the user may not enter
    bool skipped = false;             // an archive not read: the caller knows it
    std::uint32_t archivesPassedBy = 0; // archives and images it holds, not entered (no settings.archives)
    FileStamp stamp;                  // an archive's, when the caller asks for stamps
    std::unique_ptr<Look> look;       // its parent's, made as this node's read began; the caller moves it out once it has left the node

    bool IsDisk() const { return kind == Kind::directory; }
    bool Published(std::memory_order order = std::memory_order_acquire) const
    {
        const State now = state.load(order);
        return now != State::pending && now != State::taken;
    }
    // The path of this node below `ancestor` (exclusive), "a/b/c"; empty for the ancestor itself.
    std::string PathBelow(const Node* ancestor) const;
    std::string Path() const { return PathBelow(nullptr); }
};

// A piece of work: reading a node (firstFile < 0), or loading its files
// from firstFile on.
struct Item {
    NodeRef node;
    std::int32_t firstFile = -1;
    bool IsRead() const { return firstFile < 0; }
};

// Where a test's pause point lies: a path's components below the root, and
// whether it names a file (the last component) rather than a directory.
struct Place {
    std::vector<std::string> components;
    bool file = false;
};
// Whether the work on `node` (its read when `file` < 0, else that file)
// comes before `place` in walk order.
bool ItemBefore(const Node* node, std::int32_t file, const Place& place);

} // namespace sweep
