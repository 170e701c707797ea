#pragma once

#include "platform/directory_reading.h"
#include "platform/thread_budget.h"
#include "sweep/descriptor_budget.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_tree.h"
#include "sweep/thread_directories.h"
#include "sweep/work_stacks.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace sweep {

// The sweep behind SweepEngine.
//
// Threads. The caller's (the one that calls Take) and the workers drawn
// from the sweep's ThreadBudget: `jobs` - 1, and one more when the caller
// does no work (its place is theirs), made as work is offered and none is
// idle. The caller hands the tree out in walk order; with `callerWorks` it
// also does itself the piece it needs when nobody has taken it, and with
// few workers (kFewWorkers) the next pieces while it waits; without it, it
// only waits (with its deadline) and asks the workers for what it needs
// (`needed`, taken whatever the budget) and for its looks, and does no
// file-system work at all, unless no worker thread could be made, when it
// works as with `callerWorks`.
//
// Work. Each thread has a WorkStack; a thread that reads a directory pushes
// its pieces (the next run of its files, then its subdirectories) onto its
// own stack in walk order, the earliest on top. A thread takes the top that
// comes first in walk order of all the stacks' (each stack publishes its
// top's WalkPlace as a hint), so that the threads work where the caller is;
// what it pushes follows what it took, so each stack stays in walk order.
// The thread that reads a directory loads its first files itself. A piece
// is claimed by compare and swap on its node's or its files' state, so that
// an item left on a stack after another thread did the work (the caller,
// say) is passed over; an item holds its node, so that none is freed under
// it. No lock is common to the threads: each stack has its own, held for
// one push or pop, and `urgentLock` guards the caller's few asks; a result
// is published by a release store of its state, read by an acquire load;
// waiting is on Beacons, whose notifier makes a system call only while
// someone waits: a worker is woken only when one is idle, one per piece
// offered.
//
// Walk order. The caller's frames follow the tree depth first: a node's
// read, its files, its children, its archive errors; what it needs next
// is a state it reads, done or not. Results flow to it as events; it makes
// an event of each directory entered, each run of files loaded together and
// each error, at most kBatch at a time.
//
// Looks. After each subdirectory the caller goes on with the directory as
// it is then: the rule, which keeps what a walk on one thread sees where
// the sweep can know of a change, and costs the caller nothing otherwise:
// - Every read of a subdirectory (or archive) of a disk directory P begins
//   with a look at P (one fstat of the descriptor the reading thread holds
//   open for P, through which it opens the subdirectory; opened first when
//   it holds none), and when P is no longer as read, P is read again there
//   and then: the look, with what P holds now, goes with the subdirectory's
//   read (Node::look).
// - When the caller has left the subdirectory it takes that look, unless a
//   change point came after it: the pause, a call of `wanted` or of
//   `beforeRead` (the caller's hooks, which may change the tree), counted in
//   `changes`. Then, and after P was replanned since the look, P is looked
//   at anew: by a worker while the caller waits (without `callerWorks`), by
//   the caller itself otherwise.
// - A look that finds P changed replans it: the sweep goes on with the
//   first subdirectory whose name sorts after the one just swept, as P holds
//   them now (Engine::Replan).
// So a change made before the sweep, at the pause or in a hook is seen as on
// one thread; one made by another program (or by the caller between two
// Takes) is seen by the next look made after it, which is when a later
// subdirectory of P is read (reads run ahead of the caller, within the
// budget).
//
// Memory. `held` counts the bytes of listings and results made and not yet
// handed out, and what the heavy loads in the threads' hands hold (a file
// whose object area is long: kHeavyHolds each, at most budget / kHeavyHolds
// at once, one at least); a worker that finds it at the budget takes no new
// piece and sleeps until the caller has handed out a quarter of it; a loader
// stops after the file in its hands (the caller may be waiting for it). No
// piece of work ever waits for the caller. So `held` exceeds the budget by
// at most, per thread, one file's result, one directory's listing and
// kCountAfter bytes counted late. Each node's share is in its own `held`,
// so that a node dropped with work in flight gives all of it back (whoever
// takes the share, the dropper or the worker counting after the drop, by
// exchange).
//
// Descriptors. Each worker takes a descriptor table of its own where the
// system allows (ThreadDirectories::TakeOwnTable) and holds the directories
// it opened last (ThreadDirectories); the caller holds none of its own but
// the root and, when it works, those of its own work. A directory is
// opened relative to one its thread holds, never by a path from the root.
// The root's descriptor is the caller's: closed by ~Engine once no worker
// shares the caller's table, else by the last holder of the Shared state.
//
// Lifetime. The workers and the caller each hold the Shared state. ~Engine
// stops the sweep: no piece of work starts after it. With `callerWorks` it
// waits for the workers (the hooks may hold the caller's state); without, it
// returns at once and each worker ends after the piece in its hands.

// What a thread works with: its directories, and for its loads the path of
// the file it loads and, when files are formatted as they are loaded, the
// one catalogue it loads each of them into.
struct Hands {
    Hands(int rootFd, std::size_t keep, unsigned thread) : dirs(rootFd, keep, thread) {}
    ThreadDirectories dirs;
    std::string path;
    KRZFile catalogue;
    SweptText made; // what the formatter makes of a file, before it goes to its result
    // The caller's: its own loads stop at its deadline, after one file.
    bool caller = false;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// A look or a load the caller asks a worker for.
struct LookRequest {
    NodeRef node;                // the directory to look at
    std::string after;           // the subdirectory just swept
    DirectoryIdentity known;     // as the caller knows it,
    bool trusted = false;        // and whether that read saw every change before it
    std::unique_ptr<Look> look;  // the answer, written before `done`
    std::atomic<bool> done{false};
};
struct LoadRequest {
    NodeRef node; // the directory of the file
    std::string name;
    std::string path;
    std::promise<std::unique_ptr<KRZFile>> promise;
};

// What the workers and the caller share; each holds it (shared_ptr).
class Shared : public std::enable_shared_from_this<Shared> {
public:
    Shared(SweepSettings settings, unsigned workers); // with settings.threads
    ~Shared();

    // --- Set by the constructor (or before any worker is made), read-only afterwards
    const SweepSettings settings;
    ArchiveNamePredicate archiveNames = nullptr; // which files a read takes for archives (entered only with settings.archives)
    int rootFd = -1;
    std::vector<int> openAtStart; // the descriptors open once the root is, in order
    std::size_t ownWorkerKeeps = 0;
    descriptor_budget::Split descriptors;
    std::uint64_t rootDevice = 0;
    Place pausePlace;
    // The threads the sweep draws from (settings.threads, which this holds):
    // the archive and image readers it calls draw from it too.
    ThreadBudget& budget;
    const unsigned workers;       // most workers the sweep may make
    NodeRef root;                 // the caller's to change (its frames hold the rest of the tree)
    // Directories a worker keeps open: many in a table of its own (fewer
    // under a low limit), few in the process's, where every worker's count
    // against one limit.
    static constexpr std::size_t kOwnWorkerKeeps = 16;
    static constexpr std::size_t kSharedWorkerKeeps = 2;
    // The depth from which the work below a directory stays with its reader.
    static constexpr std::uint32_t kPinDepth = 24;
    // Files loaded at once by the thread that read their directory or took them.
    static constexpr std::size_t kChunk = 32;
    // A loader counts its results in `held` by this much at least.
    static constexpr std::size_t kCountAfter = 64 << 10;
    // A load is heavy when its object area is this long; it holds at most
    // kHeavyHolds (a 1 MiB area read, 65,536 objects walked and listed, their text).
    static constexpr std::int64_t kHeavyArea = 64 << 10;
    static constexpr std::size_t kHeavyHolds = std::size_t{16} << 20;

    // --- Atomic, written by any thread
    std::atomic<bool> stop{false};      // set once, by ~Engine
    std::atomic<bool> paused{false};    // the pause point is still ahead: set by the constructor, cleared by the caller
    std::atomic<bool> full{false};      // set by a worker that found the budget spent, cleared by the caller
    std::atomic<std::size_t> held{0};   // bytes made ahead of the caller (see Memory above)
    std::atomic<std::size_t> peak{0};   // the most `held` was
    std::atomic<std::uint64_t> changes{0}; // change points so far (see Looks above)
    std::atomic<std::uint64_t> nextId{1};
    std::atomic<unsigned> idle{0};      // workers waiting on `work`
    std::atomic<unsigned> made{0};      // workers made (written under threadsLock)
    std::atomic<unsigned> started{0};   // workers that took (or failed to take) a table of their own
    std::atomic<unsigned> sharing{0};   // workers living in the caller's descriptor table
    std::atomic<int> tables{0};         // 1: workers have tables of their own, -1: they share, 0: not known yet
    std::atomic<bool> cannotMakeThreads{false};
    std::atomic<bool> closeRoot{true};  // the root's descriptor is this state's to close (cleared by ~Engine)
    Beacon work;     // workers wait on it: work offered, the budget or the pause over, the end
    Beacon progress; // the caller waits on it: a piece of work done
    // Loads of files with a large object area (a catalogue of thousands of
    // objects, and its text: megabytes each) that may run at once, so that
    // what the threads hold in their hands stays within the budget too.
    std::atomic<int> heavyLeft{1};
    Beacon heavyDone; // a thread waiting for one of them waits on it


    // --- Each under its own lock
    std::vector<WorkStack> stacks;      // [0]: the caller's; [n]: worker n's
    std::mutex urgentLock;
    std::deque<std::shared_ptr<LookRequest>> looks; // under urgentLock
    std::deque<std::shared_ptr<LoadRequest>> loads; // under urgentLock
    std::deque<Item> needed; // under urgentLock: what a caller that does no work waits for, taken whatever the budget
    std::mutex threadsLock;
    std::vector<std::thread> threads;   // under threadsLock; never added to once `stop` is set

    // --- Any thread
    void Work(unsigned thread); // a worker's life
    bool TakeWork(Hands& hands, Item& item);
    bool TakeUrgent(Hands& hands);
    void Execute(Item& item, Hands& hands);
    // Offers `items` (in walk order) from the thread of `hands`.
    void Offer(std::vector<Item>& items, unsigned thread);
    void Offer(Item item, unsigned thread);
    bool ClaimRead(Node* node);
    void ReadDirectory(Node* node, Hands& hands);
    void ReadArchive(Node* node, Hands& hands);
    void LoadFiles(Node* node, std::size_t first, Hands& hands);
    // Makes the look at `directory` open as `fd` after its subdirectory
    // `after`, against what is known of it.
    std::unique_ptr<Look> MakeLook(int fd, const std::string& after, const DirectoryIdentity& known, bool trusted) const;
    // Opens a node's directory for this thread (held); -errno on failure.
    int OpenNode(const Node* node, Hands& hands) const;
    OpenPlan PlanFor(const Node* node, const ThreadDirectories& dirs) const;
    void Publish(Node* node, Node::State state);
    void Count(Node* node, std::size_t bytes); // made for node: into held
    void Hold(std::size_t bytes);              // into held, for no node (a heavy load's)
    void GiveBack(Node* node, std::size_t bytes); // handed out: out of held
    void Drop(Node* node);  // no longer wanted: its work and share go, its children too
    void Changed() { changes.fetch_add(1); }
    bool Late(const Hands& hands) const;
    bool Spent() const { return held.load(std::memory_order_relaxed) >= settings.budget; }

    // Loads file `name` of the directory open as `fd` into `result`,
    // formatted (when the settings ask) into `runs`.
    void LoadOne(int fd, const std::string& name, Hands& hands, FileResult& result, TextRuns* runs);
    void LoadOneOrThrow(int fd, const std::string& name, Hands& hands, FileResult& result, TextRuns* runs);
    // Makes the result's text, of `loaded` or else of the result's catalogue,
    // on the end of a run of `runs` where it may join one.
    void Format(const std::string& name, const std::string& path, FileResult& result, const KRZFile* loaded,
                SweptText& made, TextRuns* runs) const;
    NodeRef NewNode(Node* parent, std::string name, Node::Kind kind);
    NodeRef BuildArchive(ArchiveDirectory& directory, Node* parent);
    void MakeWorkerIfNone();
};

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

// The caller's side of the sweep. Every field is the caller's thread's own.
class Engine {
public:
    explicit Engine(SweepSettings settings);
    ~Engine();

    SweepEngine::Taken Take(SweepEvent& event, std::chrono::nanoseconds wait);
    std::unique_ptr<KRZFile> Load(const std::string& name, const std::string& path);
    std::future<std::unique_ptr<KRZFile>> LoadSoon(const std::string& name, const std::string& path);
    SweepHeld Held() const { return {shared_->held.load(), shared_->peak.load()}; }

private:
    struct Frame {
        NodeRef node;
        enum class Phase { enter, files, children, errors } phase = Phase::enter;
        std::size_t next = 0;       // the next file, child or error
        std::size_t pathLength = 0; // of the parent's path, to go back to
        bool afterChild = false;    // a child was just swept: look at the node again
        std::string lastChild;      // the name of the child swept last
        std::unique_ptr<Look> look; // the look made after it was read
        std::shared_ptr<LookRequest> asked; // a look asked of a worker, not yet answered
        // The directory as the caller knows it: as read, then as each look that replanned it.
        DirectoryIdentity identity;
        bool trusted = false;
        std::int64_t readStarted = 0;
    };

    bool Advance(std::chrono::steady_clock::time_point deadline);
    bool CallerWorks() const;
    bool RunInline(Node* node, std::int32_t file);
    // Waits for `done` until `deadline`; false when it is not by then.
    // With `help`, a caller that works does other pieces meanwhile.
    template <typename Done>
    bool WaitFor(Done&& done, std::chrono::steady_clock::time_point deadline, bool help = false);
    enum class Looked { done, handOutFirst, late };
    Looked AfterChild(Frame& frame, std::chrono::steady_clock::time_point deadline);
    void MakeFileEvent(Node* node, std::size_t first);
    void Release();
    void Push(Node* child);
    void Pop(bool entered);
    void Replan(Frame& frame, Look& look);
    void Pause();
    bool PausesAt(std::string_view name) const;
    bool Late() const;
    void Need(Node* node, std::int32_t file);

    std::shared_ptr<Shared> shared_;
    // The caller's hands: its own work (with callerWorks), its own loads.
    Hands hands_;
    std::string pausePath_;
    std::vector<Frame> frames_;
    std::vector<SweepEvent> ready_; // events made, handed out from handedOut_ on
    std::size_t handedOut_ = 0;
    std::size_t freed_ = 0; // bytes of events made, not yet given back to `held`
    std::unordered_set<Key, KeyHash> visited_; // directories entered
    std::shared_ptr<const std::string> directory_; // the path of the directory whose files are handed out
    std::string path_; // of the node of the top frame
    const bool spin_ = ThreadBudget::DefaultThreads() > 2; // the caller's short wait, where cores are many
};

} // namespace sweep
