#pragma once

#include "platform/directory_chain.h"
#include "platform/directory_reading.h"
#include "sweep/descriptor_budget.h"
#include "sweep/sweep_engine.h"
#include "sweep/spinning_mutex.h"
#include "sweep/sweep_tree.h"
#include "sweep/thread_directories.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sweep {

// A directory's identity within a sweep: its inode, and when it was made
// (where the file system tells), since a directory removed during the sweep
// leaves its inode to the next one made.
struct Key {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birth = 0;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& key) const { return std::hash<std::uint64_t>{}(key.inode * 31 + key.device); }
};

// What reading one directory on disk gave, made without the lock.
struct DirectoryOutcome;

using Lock = std::unique_lock<SpinningMutex>;

// What a thread keeps for its loads: the path of the file it loads, and,
// when files are formatted as they are loaded, the one catalogue it loads
// each of them into, so that a load makes next to nothing anew.
struct LoadScratch {
    std::string path;
    KRZFile catalogue;
};

// The sweep behind SweepEngine.
//
// Threads: the caller's (the one that calls Take) and up to jobs - 1
// workers, made when there is work for them. Every piece of work is an
// Item in `pending_`; any thread takes the earliest one in walk order,
// does its I/O without the lock, and puts the result into the tree under
// the lock. The caller hands out the tree in walk order and does itself the
// work it would otherwise wait for, so the sweep goes on with no worker at
// all. The verbs: Take (the caller), TakeNext/Execute (any thread),
// Publish*/Complete (any thread, under the lock), Destroy/Replan (the
// caller, under the lock).
class Engine {
public:
    explicit Engine(SweepSettings settings);
    ~Engine();

    SweepEngine::Taken Take(SweepEvent& event, std::chrono::nanoseconds wait);
    std::unique_ptr<KRZFile> Load(const std::string& name, const std::string& path);

private:
    struct Frame {
        Node* node = nullptr;
        enum class Phase { enter, files, children, errors } phase = Phase::enter;
        std::size_t next = 0;      // the next file, child or error
        std::size_t pathLength = 0; // of the parent's path, to go back to
        bool chained = false;       // the node is the deepest level of chain_
        bool afterChild = false;    // a child was just swept: look at the node again
        std::string lastChild;      // the name of the child swept last
        struct Look {
            std::int64_t at = 0; // the file clock before it
            bool changed = false;
            DirectoryIdentity identity;
            DirectoryRead read; // when changed: what it holds now,
            std::unordered_map<std::string, Key> names; // and the subdirectories after lastChild as they are
        };
        std::unique_ptr<Look> look; // taken after a child, not yet used
    };

    // --- Any thread -------------------------------------------------------
    void Work();                                // a worker's life
    bool TakeNext(Item& item, unsigned thread); // under the lock
    void Execute(const Item& item, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock, bool again);
    void ReadDirectory(Node* node, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock, bool again);
    void ReadAndLoad(Node* node, std::uint64_t id, int fd, const DirectoryIdentity& identity,
                     std::shared_ptr<const std::string> path, bool loadNow, LoadScratch& scratch, Lock& lock,
                     DirectoryOutcome& outcome);
    void ReadArchive(Node* node, ThreadDirectories& dirs, Lock& lock);
    void LoadFiles(Node* node, std::int32_t first, ThreadDirectories& dirs, LoadScratch& scratch, Lock& lock);
    OpenPlan PlanFor(const Node* node, const ThreadDirectories& dirs) const;
    // Loads `names` in the directory open as `fd` (or fails each with `openError`).
    // Stops early, after one file at least, once the budget is spent; adds
    // to `counted` the bytes of its results it has counted in held_.
    std::vector<FileResult> Load(int fd, int openError, const std::string& directory, const std::vector<std::string>& all,
                                 std::size_t first, std::size_t count, std::size_t limit, LoadScratch& scratch,
                                 std::size_t& counted) const;
    void Count(const FileResult& result, std::size_t& counted) const; // in held_ at once
    bool CallerLate(const LoadScratch& scratch) const; // the loads are the caller's, past its deadline
    bool CallerLate() const;                           // on the caller's thread: past its deadline
    FileResult LoadOne(int fd, const std::string& path, const std::string& name, LoadScratch& scratch) const;
    FileResult LoadOneOrThrow(int fd, const std::string& path, const std::string& name, LoadScratch& scratch) const;
    // Makes the result's text, of `loaded` or else of the result's catalogue.
    void Format(const std::string& name, const std::string& path, FileResult& result,
                const KRZFile* loaded = nullptr) const;
    void Join(std::vector<FileResult>& results) const; // when the caller wants files joined
    // Under the lock: results into the tree, new work out to the workers.
    // PublishDirectory gives the first of the directory's files that waits
    // to be loaded, for the thread that read it (-1: none).
    std::int32_t PublishDirectory(std::uint64_t id, DirectoryOutcome& outcome, bool again, ThreadDirectories& dirs);
    std::unique_ptr<Node> BuildArchive(ArchiveDirectory& directory) const;
    void PublishArchive(std::uint64_t id, std::unique_ptr<Node> built, Failure failure);
    void Complete(std::uint64_t id, std::int32_t first, std::size_t taken, std::vector<FileResult> results,
                  std::size_t counted);
    void Queue(Node* node);
    void Offered(std::size_t items);
    void Finished(const Node* node);
    std::size_t LoadLimit(const Node* node, std::size_t first, std::size_t count) const;
    std::unique_ptr<Node> NewNode(Node* parent, std::string name, Node::Kind kind);
    void Adopt(Node* parent, std::unique_ptr<Node>& child);
    void Held(std::ptrdiff_t bytes);
    void HoldNode(const Node& node);

    void Stop();

    // --- The caller's thread ----------------------------------------------
    bool Advance(Lock& lock, std::chrono::steady_clock::time_point deadline);
    void Release();
    bool HandOver(); // under the lock: false when the caller is to free its garbage itself
    void Harvest();
    bool RunInline(const Item& item, Lock& lock, bool again = false);
    bool Wait(Lock& lock, const Node* node, std::chrono::steady_clock::time_point deadline);
    void Push(Node* child);
    void Pop(bool entered);
    void Destroy(std::unique_ptr<Node>& node);
    bool StillAsRead(const Frame& frame);
    void Look(Frame& frame);
    void Replan(Frame& frame);
    void Pause(Lock& lock);
    bool PausesAt(std::string_view name) const;

    // --- Set by the constructor, read-only afterwards -----------------------
    // Directories a worker keeps open: many in a table of its own (fewer
    // under a low limit), few in the process's, where every worker's count
    // against one limit.
    static constexpr std::size_t kOwnWorkerKeeps = 16;
    static constexpr std::size_t kSharedWorkerKeeps = 2;
    // The depth from which the work below a directory stays with its reader.
    static constexpr std::uint32_t kPinDepth = 24;
    // The caller hands what it is done with to the workers by this much at
    // least, and frees it itself while they hold this much unfreed.
    static constexpr std::size_t kHandOver = 256;
    static constexpr std::size_t kHandOverBytes = std::size_t{1} << 20;
    static constexpr std::size_t kUnfreed = 65536;
    const SweepSettings settings_;
    ArchiveNamePredicate archiveNames_ = nullptr;
    int rootFd_ = -1;
    std::vector<int> openAtStart_; // the descriptors open once the root is, in order
    std::size_t ownWorkerKeeps_ = kOwnWorkerKeeps;
    descriptor_budget::Split descriptors_;
    Key rootKey_;
    Place pausePlace_;
    std::string pausePath_;

    // --- Guarded by mutex_ ---------------------------------------------------
    mutable SpinningMutex mutex_;
    std::condition_variable_any work_;     // workers: an item to take, room in the budget, the pause over, the end
    std::condition_variable_any progress_; // the caller: the work it waits for is done
    std::set<Item, WalkOrder> pending_; // work nobody has taken, earliest in walk order first
    std::unordered_map<std::uint64_t, Node*> live_; // every node of the tree by its number
    std::unordered_set<Key, KeyHash> inFlight_;     // directories read and not yet left or dropped
    std::unordered_set<Key, KeyHash> visited_;      // directories the caller has entered (written by it)
    std::unique_ptr<Node> root_;                    // the tree: nodes are made and destroyed under the lock
    std::uint64_t nextId_ = 1;
    unsigned idle_ = 0;    // workers waiting on work_
    unsigned threads_ = 0; // workers made
    unsigned threadNumbers_ = 0; // the last number given to a worker's ThreadDirectories
    bool cannotMakeThreads_ = false;
    int tables_ = 0; // 1: workers have tables of their own, -1: they share the process's, 0: not known yet
    bool stop_ = false;
    bool callerWaiting_ = false;
    const Node* waitingFor_ = nullptr; // what the caller waits for: a node's read or its file
    std::vector<std::thread> workers_;
    Garbage toFree_; // what the caller handed over, for a worker to free
    // Written under the lock; loaders also read them without it, between
    // files. held_: bytes of listings and results held ahead of the caller,
    // those in the loaders' hands included: a loader adds each result to it
    // as it makes it (without the lock), and takes it off when it puts the
    // results into the tree.
    mutable std::atomic<std::size_t> held_{0};
    // A worker found the budget spent: workers take new work again once the
    // caller has handed out a quarter of it, not at each event it takes.
    std::atomic<bool> full_{false};
    std::atomic<bool> paused_{false};   // the pause point is still ahead
    std::atomic<std::uint64_t> finished_{0}; // pieces of work done so far, for the caller's short wait

    // --- The caller's thread only ------------------------------------------
    std::vector<Frame> frames_;
    std::vector<SweepEvent> ready_; // events taken from the tree, handed out from handedOut_ on
    std::size_t handedOut_ = 0;
    bool lookWanted_ = false;      // the top frame wants its directory looked at
    // Take has a deadline: the caller's own loads stop at it, after one file.
    bool callerHurried_ = false;
    std::chrono::steady_clock::time_point callerDeadline_;
    struct Harvested {
        std::size_t event;        // in ready_
        FileSlot* slot;           // done: no worker's any more; the first of its run
        const std::string* names; // of the run's files, held by `entries`
        std::shared_ptr<const DirectoryEntries> entries;
        std::shared_ptr<const std::string> directory;
        bool archive;
    };
    std::vector<Harvested> harvest_; // files taken in the last Advance, their events still to make
    std::shared_ptr<const std::string> directory_; // the path of the directory whose files are handed out
    std::size_t freed_ = 0;        // bytes of events handed out, not yet let go of in held_
    const bool spin_ = std::thread::hardware_concurrency() > 2; // the caller's short wait
    Garbage garbage_; // nodes out of the tree and what events handed out held, to be freed
    std::string path_; // of the node of the top frame
    DirectoryChain chain_; // the disk directories of the frames that have children, for looking at them again
    ThreadDirectories callerDirectories_;
    LoadScratch callerScratch_;
};

} // namespace sweep
