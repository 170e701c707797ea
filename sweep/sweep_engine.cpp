// The caller's side of a sweep: handing out the tree in walk order, taking
// the look at each directory after each of its subdirectories, and (with
// `callerWorks`) doing the work it would otherwise wait for.
#include "sweep/sweep_state.h"

#include "archive/archive_names.h"
#include "krz/posix_file.h"
#include "platform/path_rules.h"
#include "platform/read_freshness.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sweep {

namespace {

constexpr std::size_t kBatch = 256; // events made at one go
constexpr std::chrono::milliseconds kOwnerWait{2}; // for a worker to take up the work that is its
// The caller's busy wait before it sleeps: a piece of work in a worker's
// hands is most often done within it, and a sleep costs a wake-up, which on
// a busy machine can take far longer than the piece.
constexpr std::chrono::microseconds kSpin{500};
// Workers few enough that a caller that works helps them (WaitFor).
constexpr unsigned kFewWorkers = 3;

int OpenRoot(const std::string& root)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), root);
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) || S_ISREG(info.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
        ::close(fd);
        throw std::system_error(error, std::generic_category(), root);
    }
    return fd;
}

Key KeyOf(const Node& node) { return {node.identity.device, node.identity.inode, node.birth}; }

// A moment of a busy wait, as light on the core's other thread as can be.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

unsigned WorkersWanted(const SweepSettings& settings) { return settings.jobs > 1 ? settings.jobs - 1 : 0; }

} // namespace

Shared::Shared(SweepSettings given, unsigned workerCount)
    : settings(std::move(given)), archiveNames(&IsArchiveName),
      rootFd(OpenRoot(settings.files.empty() ? settings.root : std::string("/"))),
      openAtStart(descriptor_budget::OpenNow()),
      ownWorkerKeeps(descriptor_budget::OwnTableKeeps(openAtStart.size(), kOwnWorkerKeeps)),
      descriptors(descriptor_budget::SplitFor(descriptor_budget::Free(openAtStart.size()), kSharedWorkerKeeps)),
      budget(*settings.threads), workers(workerCount),
      stacks(workerCount + 1)
{
    struct stat info {};
    ::fstat(rootFd, &info);
    rootDevice = static_cast<std::uint64_t>(info.st_dev);
    if (!settings.files.empty()) {
        // A list of files is a directory of them, read already.
        root = NewNode(nullptr, std::string(), Node::Kind::list);
        auto entries = std::make_shared<DirectoryEntries>();
        entries->files = settings.files;
        root->entries = std::move(entries);
        root->files.resize(settings.files.size());
        root->state.store(Node::State::read);
        return;
    }
    // A file as the root is an archive or disc image swept as its tree.
    root = NewNode(nullptr, settings.root, S_ISDIR(info.st_mode) ? Node::Kind::directory : Node::Kind::archive);
}

Shared::~Shared()
{
    if (closeRoot.load())
        ::close(rootFd);
}

namespace {

// The shared state of a sweep with `settings`, and its budget of threads.
std::shared_ptr<Shared> MakeShared(SweepSettings settings)
{
    if (!settings.threads)
        settings.threads = std::make_shared<ThreadBudget>(std::max(1u, settings.jobs));
    // A caller that does no work lends its own place to one more worker.
    const unsigned workers = WorkersWanted(settings) + (settings.callerWorks ? 0 : 1);
    return std::make_shared<Shared>(std::move(settings), workers);
}

} // namespace

Engine::Engine(SweepSettings settings)
    : shared_(MakeShared(std::move(settings))),
      hands_(shared_->rootFd, shared_->descriptors.callerKeeps, 0)
{
    hands_.caller = true;
    const SweepSettings& given = shared_->settings;
    Frame top;
    top.node = shared_->root;
    frames_.push_back(std::move(top));
    if (!given.files.empty()) {
        shared_->Offer(Item{shared_->root, 0}, 0);
        return;
    }
    path_ = given.root;
    if (given.pause && PathContains(given.root, given.pauseAt) && given.pauseAt != given.root) {
        pausePath_ = given.pauseAt;
        Place& place = shared_->pausePlace;
        std::string_view below = std::string_view(pausePath_).substr(given.root.size());
        while (!below.empty()) {
            while (!below.empty() && below.front() == '/')
                below.remove_prefix(1);
            const std::size_t slash = below.find('/');
            if (!below.empty())
                place.components.emplace_back(below.substr(0, slash));
            below = slash == std::string_view::npos ? std::string_view() : below.substr(slash);
        }
        place.file = MatchesPattern(place.components.back(), listing::kFilePattern);
        shared_->paused.store(true);
    }
    shared_->Offer(Item{shared_->root, -1}, 0);
}

Engine::~Engine()
{
    Shared& shared = *shared_;
    {
        const std::lock_guard hold(shared.threadsLock);
        shared.stop.store(true);
    }
    shared.work.Notify(true);
    shared.progress.Notify(true);
    shared.heavyDone.Notify(true);
    {
        const std::lock_guard hold(shared.urgentLock);
        shared.looks.clear();
        shared.needed.clear();
        shared.loads.clear(); // their futures say the sweep ended first
    }
    std::vector<std::thread> threads;
    {
        const std::lock_guard hold(shared.threadsLock);
        threads.swap(shared.threads);
    }
    const bool wait = shared.settings.callerWorks;
    if (wait) {
        for (std::thread& worker : threads)
            worker.join();
    } else {
        // Each worker ends after the piece of work in its hands; only its
        // start (its table of descriptors taken) is waited for.
        while (shared.started.load() < threads.size())
            std::this_thread::yield();
        for (std::thread& worker : threads)
            worker.detach();
    }
    frames_.clear();
    ready_.clear();
    for (WorkStack& stack : shared.stacks)
        stack.Clear();
    if (shared.root) {
        shared.Drop(shared.root.get());
        shared.root.reset();
    }
    // The root's descriptor in this thread's table: a worker with a table of
    // its own has its copy; one that shares this table needs it until it ends.
    if (wait || shared.sharing.load() == 0) {
        shared.closeRoot.store(false);
        ::close(shared.rootFd);
    }
}

bool Engine::CallerWorks() const
{
    return shared_->settings.callerWorks || shared_->workers == 0 ||
           (shared_->made.load() == 0 && shared_->cannotMakeThreads.load());
}

bool Engine::Late() const
{
    return hands_.deadline != std::chrono::steady_clock::time_point::max() &&
           std::chrono::steady_clock::now() >= hands_.deadline;
}

SweepEngine::Taken Engine::Take(SweepEvent& event, std::chrono::nanoseconds wait)
{
    using Clock = std::chrono::steady_clock;
    if (handedOut_ == ready_.size()) {
        ready_.clear(); // the events' room is used again
        handedOut_ = 0;
        const Clock::time_point deadline =
            wait >= Clock::time_point::max() - Clock::now() ? Clock::time_point::max() : Clock::now() + wait;
        hands_.deadline = deadline;
        const bool more = Advance(deadline);
        Release();
        if (!more && ready_.empty())
            return shared_->stop.load() || frames_.empty() ? SweepEngine::Taken::end : SweepEngine::Taken::later;
    }
    event = std::move(ready_[handedOut_++]);
    return SweepEngine::Taken::event;
}

template <typename Done>
bool Engine::WaitFor(Done&& done, std::chrono::steady_clock::time_point deadline, bool help)
{
    if (done())
        return true;
    // With few threads a caller that works does the next piece nobody has
    // taken instead of waiting: a worker is most often on the very piece it
    // waits for, and the next is then ready when it is. With many, the
    // caller, whom all the output waits for, only waits.
    const bool helps = help && CallerWorks() && (!spin_ || shared_->workers <= kFewWorkers);
    // The work waited for is most often a few microseconds from done: a
    // busy look costs less than sleeping and being woken (kSpin). (With two
    // cores or fewer the look would take a core from the workers.)
    if (spin_ && !helps) {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (int i = 1;; ++i) {
            CpuRelax();
            if (done())
                return true;
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= std::min(until, deadline))
                break;
        }
    }
    Beacon& progress = shared_->progress;
    for (;;) {
        Item item;
        if (helps && shared_->TakeWork(hands_, item)) {
            shared_->Execute(item, hands_);
            if (done())
                return true;
            if (Late())
                return false;
            continue;
        }
        const std::uint32_t seen = progress.Prepare();
        if (done()) {
            progress.Cancel();
            return true;
        }
        if (!progress.Wait(seen, deadline))
            return done();
    }
}

// Without work of its own, the caller asks a worker for the piece it waits
// for, which is taken whatever the budget: the budget may be full of what
// comes after it.
void Engine::Need(Node* node, std::int32_t file)
{
    Shared& shared = *shared_;
    {
        const std::lock_guard hold(shared.urgentLock);
        for (const Item& asked : shared.needed)
            if (asked.node.get() == node && asked.firstFile == file)
                return; // asked for already, not yet taken
        shared.needed.push_back({NodeRef(node), file});
    }
    shared.work.Notify();
    if (shared.idle.load() == 0)
        shared.MakeWorkerIfNone();
}

bool Engine::RunInline(Node* node, std::int32_t file)
{
    // The caller does itself the work it needs next, so that the sweep goes
    // on also when no worker could be made, or all are busy further on.
    if (file >= 0) {
        shared_->LoadFiles(node, static_cast<std::size_t>(file), hands_);
        return true;
    }
    if (!shared_->ClaimRead(node))
        return false;
    node->kind == Node::Kind::archive ? shared_->ReadArchive(node, hands_) : shared_->ReadDirectory(node, hands_);
    return true;
}

// Moves the walk on to its next events, each made into ready_. Returns
// false when the walk is over, stopped, or the deadline passed with nothing
// to give.
bool Engine::Advance(std::chrono::steady_clock::time_point deadline)
{
    Shared& shared = *shared_;
    // What must come after the events made so far were handed out (waiting,
    // work of its own, a look, the pause) waits until they are.
    const auto holding = [this] { return !ready_.empty(); };
    for (;;) {
        if (shared.stop.load(std::memory_order_relaxed) || frames_.empty())
            return false;
        Frame& frame = frames_.back();
        Node* node = frame.node.get();
        switch (frame.phase) {
        case Frame::Phase::enter: {
            if (holding())
                return true;
            const auto published = [node] { return node->Published(); };
            if (!node->Published()) {
                if (CallerWorks() && node->state.load() == Node::State::pending) {
                    // Work a worker holds the parent of is that worker's,
                    // unless it is not taken up soon.
                    if (node->owner != 0)
                        WaitFor(published, std::min(deadline, std::chrono::steady_clock::now() + kOwnerWait));
                    if (!node->Published() && !RunInline(node, -1) && !WaitFor(published, deadline, true))
                        return false;
                    if (Late()) // back by the deadline after a piece of its own work
                        return false;
                } else {
                    if (node->state.load() == Node::State::pending)
                        Need(node, -1);
                    if (!WaitFor(published, deadline, true))
                        return false;
                }
                continue;
            }
            switch (node->state.load()) {
            case Node::State::gone:
                Pop(false);
                continue;
            case Node::State::failed: {
                SweepEvent& event = ready_.emplace_back();
                event.kind = SweepEvent::Kind::error;
                event.path = path_;
                event.failure = node->failure;
                event.refused = node->refused;
                event.archive = node->kind != Node::Kind::directory;
                Pop(false);
                return true;
            }
            default:
                break;
            }
            if (node->identified && !visited_.insert(KeyOf(*node)).second) {
                Pop(false); // entered already by another path (a bind mount)
                continue;
            }
            frame.identity = node->identity;
            frame.trusted = node->trusted;
            frame.readStarted = node->readStarted;
            frame.phase = Frame::Phase::files;
            frame.next = 0;
            directory_ = std::make_shared<const std::string>(path_);
            SweepEvent& event = ready_.emplace_back();
            event.kind = SweepEvent::Kind::directory;
            event.path = path_;
            event.files = node->files.size();
            event.entries = node->entries;
            event.archive = node->kind == Node::Kind::archive;
            event.skipped = node->skipped;
            event.archivesPassedBy = node->archivesPassedBy;
            event.stamp = node->stamp;
            continue;
        }

        case Frame::Phase::files: {
            if (frame.next == node->files.size()) {
                frame.phase = Frame::Phase::children;
                frame.next = 0;
                if (holding() && !shared.settings.loadFiles)
                    return true; // the caller may still load one of these files (Load)
                continue;
            }
            FileSlot& slot = node->files[frame.next];
            const bool paused = shared.paused.load(std::memory_order_relaxed);
            FileSlot::State state = slot.state.load();
            if ((state != FileSlot::State::done || paused) && holding())
                return true;
            if (paused && PausesAt(node->entries->files[frame.next])) {
                Pause();
                continue;
            }
            if (state != FileSlot::State::done) {
                const auto done = [&slot] { return slot.state.load() == FileSlot::State::done; };
                if (CallerWorks() && state == FileSlot::State::pending) {
                    if (node->owner != 0)
                        WaitFor(done, std::min(deadline, std::chrono::steady_clock::now() + kOwnerWait));
                    if (!done())
                        RunInline(node, static_cast<std::int32_t>(frame.next));
                    if (Late()) // back by the deadline after a piece of its own work
                        return holding();
                } else if (state == FileSlot::State::pending) {
                    // Until a worker takes it (it may go back to pending, a
                    // load stopped at the budget: then it is asked for again).
                    Need(node, static_cast<std::int32_t>(frame.next));
                    if (!WaitFor([&slot] { return slot.state.load() != FileSlot::State::pending; }, deadline))
                        return false;
                } else if (!WaitFor([&slot] { return slot.state.load() != FileSlot::State::taken; }, deadline, true)) {
                    return false;
                }
                continue;
            }
            const std::size_t joined = slot.result.joined;
            MakeFileEvent(node, frame.next);
            frame.next += joined;
            if (ready_.size() >= kBatch)
                return true;
            continue;
        }

        case Frame::Phase::children: {
            if (frame.afterChild) {
                switch (AfterChild(frame, deadline)) {
                case Looked::done:
                    break;
                case Looked::handOutFirst:
                    return true;
                case Looked::late:
                    return false;
                }
                continue;
            }
            if (frame.next == node->children.size()) {
                frame.phase = Frame::Phase::errors;
                frame.next = 0;
                continue;
            }
            Node* child = node->children[frame.next].get();
            if (shared.paused.load(std::memory_order_relaxed) && PausesAt(child->name)) {
                if (holding())
                    return true;
                Pause();
                continue;
            }
            ++frame.next;
            Push(child);
            continue;
        }

        case Frame::Phase::errors:
            if (frame.next < node->errors.size()) {
                const ArchiveError& error = node->errors[frame.next++];
                SweepEvent& event = ready_.emplace_back();
                event.kind = SweepEvent::Kind::error;
                event.path = error.path;
                event.failure = error.failure;
                event.archive = true;
                continue;
            }
            if (holding())
                return true;
            Pop(true);
            continue;
        }
    }
}

// The event of the files that a loader joined from `first` on: their
// results move into it, and what they held goes out of the budget.
void Engine::MakeFileEvent(Node* node, std::size_t first)
{
    FileSlot& slot = node->files[first];
    SweepEvent& event = ready_.emplace_back();
    event.kind = SweepEvent::Kind::file;
    event.entries = node->entries;
    event.directory = directory_;
    event.archive = node->kind != Node::Kind::directory;
    event.catalogue = std::move(slot.result.catalogue);
    event.text = std::move(slot.result.text);
    event.pieces = std::move(slot.result.pieces);
    event.files = slot.result.joined;
    event.records.reserve(slot.result.joined);
    std::size_t bytes = 0;
    const std::string* names = node->entries->files.data() + first;
    for (std::uint32_t k = 0; k < slot.result.joined; ++k) {
        FileSlot& joined = (&slot)[k];
        SweptRecord& record = event.records.emplace_back(std::move(joined.result.record));
        record.name = names[k];
        event.tally += record.tally;
        bytes += joined.bytes;
        joined.bytes = 0;
    }
    node->held.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    freed_ += bytes;
}

// What the caller's events held ahead no longer counts in the budget: the
// workers go on once a quarter of it is free again, if it had stopped them.
void Engine::Release()
{
    Shared& shared = *shared_;
    if (freed_ > 0) {
        shared.held.fetch_sub(freed_);
        freed_ = 0;
    }
    const std::size_t budget = shared.settings.budget;
    if (shared.full.load() && shared.held.load() < budget - budget / 4) {
        shared.full.store(false);
        shared.work.Notify(true);
    }
}

// After a subdirectory: the look at the directory (sweep_state.h: Looks).
Engine::Looked Engine::AfterChild(Frame& frame, std::chrono::steady_clock::time_point deadline)
{
    Shared& shared = *shared_;
    Node* node = frame.node.get();
    if (!node->IsDisk()) {
        frame.look.reset();
        frame.afterChild = false;
        return Looked::done;
    }
    const bool fresh = frame.look && frame.look->changes == shared.changes.load() && frame.look->at >= frame.readStarted;
    if (!fresh) {
        // Looked at anew, once what was made before is handed out (a change
        // the caller makes meanwhile is then seen).
        if (!frame.asked) {
            if (!ready_.empty())
                return Looked::handOutFirst;
            if (CallerWorks()) {
                const int fd = shared.OpenNode(node, hands_);
                frame.look = fd >= 0 ? shared.MakeLook(fd, frame.lastChild, frame.identity, frame.trusted)
                                     : std::make_unique<Look>();
            } else {
                frame.asked = std::make_shared<LookRequest>();
                frame.asked->node = frame.node;
                frame.asked->after = frame.lastChild;
                frame.asked->known = frame.identity;
                frame.asked->trusted = frame.trusted;
                {
                    const std::lock_guard hold(shared.urgentLock);
                    shared.looks.push_back(frame.asked);
                }
                shared.work.Notify();
                if (shared.idle.load() == 0)
                    shared.MakeWorkerIfNone();
            }
        }
        if (frame.asked) {
            const std::shared_ptr<LookRequest> asked = frame.asked;
            if (!WaitFor([&asked] { return asked->done.load(); }, deadline))
                return Looked::late;
            frame.look = std::move(asked->look);
            frame.asked.reset();
        }
    }
    Look& look = *frame.look;
    if (look.made && look.reread && !read_freshness::StillFresh(frame.identity, frame.trusted, look.identity, look.at))
        Replan(frame, look);
    frame.look.reset();
    frame.afterChild = false;
    return Looked::done;
}

void Engine::Push(Node* child)
{
    frames_.back().lastChild = child->name;
    Frame frame;
    frame.node = NodeRef(child);
    frame.pathLength = path_.size();
    frames_.push_back(std::move(frame));
    if (path_.back() != '/')
        path_ += '/'; // in place: a deep path is not copied per directory
    path_ += child->name;
}

void Engine::Pop(bool entered)
{
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    path_.resize(frame.pathLength);
    if (frames_.empty()) {
        shared_->Drop(shared_->root.get());
        shared_->root.reset();
        return;
    }
    Frame& parent = frames_.back();
    NodeRef& left = parent.node->children[parent.next - 1];
    // Its listing's share of the budget goes, and what it holds with its last hold.
    shared_->Drop(left.get());
    if (entered)
        parent.look = std::move(left->look);
    left.reset();
    parent.afterChild = entered;
}

// A directory changed since it was read goes on with what it holds now
// after the name just swept. A subdirectory read ahead is kept when it is
// still the directory of that name.
void Engine::Replan(Frame& frame, Look& look)
{
    Shared& shared = *shared_;
    Node* node = frame.node.get();
    std::vector<NodeRef> old;
    for (std::size_t i = frame.next; i < node->children.size(); ++i)
        old.push_back(std::move(node->children[i]));
    node->children.resize(frame.next);
    std::vector<Item> fresh;
    for (DirectoryRead::Entry& sub : look.subdirectories) {
        const Node::Kind kind = sub.archive ? Node::Kind::archive : Node::Kind::directory;
        auto same = std::find_if(old.begin(), old.end(), [&](const NodeRef& known) {
            if (!known || known->name != sub.name || known->kind != kind)
                return false;
            // One not read yet is the directory of that name whatever it is.
            if (!known->Published() || !known->identified)
                return true;
            return sub.device == known->identity.device && sub.inode == known->identity.inode;
        });
        if (same != old.end()) {
            node->children.push_back(std::move(*same));
        } else {
            node->children.push_back(shared.NewNode(node, std::move(sub.name), kind));
            node->children.back()->place = node->place.Child(node->depth, node->children.size() - 1);
            fresh.push_back({node->children.back(), -1});
        }
    }
    // What is dropped goes first, its work with it: a new node may have the
    // name of a dropped one, which the walk order holds the same.
    for (NodeRef& dropped : old)
        if (dropped)
            shared.Drop(dropped.get());
    old.clear();
    shared.Offer(fresh, 0);
    frame.identity = look.identity;
    frame.readStarted = look.at;
    frame.trusted = read_freshness::Trusted(look.identity, look.at);
}

bool Engine::PausesAt(std::string_view name) const { return JoinPath(path_, name) == pausePath_; }

void Engine::Pause()
{
    // The workers wait until the pause is over: nothing after it is read
    // before. What it changes is a change point: looks before it are made anew.
    shared_->settings.pause();
    shared_->paused.store(false);
    shared_->Changed();
    shared_->work.Notify(true);
}

std::unique_ptr<KRZFile> Engine::Load(const std::string& name, const std::string& path)
{
    const Node* node = frames_.back().node.get();
    const int fd = node->kind == Node::Kind::list ? AT_FDCWD : shared_->OpenNode(node, hands_);
    if (fd < 0 && fd != AT_FDCWD)
        throw std::system_error(-fd, std::generic_category(), path);
    auto krz = std::make_unique<KRZFile>();
    PosixFile source(fd, name, path);
    krz->Load(path, source);
    return krz;
}

std::future<std::unique_ptr<KRZFile>> Engine::LoadSoon(const std::string& name, const std::string& path)
{
    Shared& shared = *shared_;
    if (shared.workers == 0 || (shared.made.load() == 0 && shared.cannotMakeThreads.load())) {
        std::promise<std::unique_ptr<KRZFile>> now;
        try {
            now.set_value(Load(name, path));
        } catch (...) {
            now.set_exception(std::current_exception());
        }
        return now.get_future();
    }
    auto request = std::make_shared<LoadRequest>();
    request->node = frames_.back().node;
    request->name = name;
    request->path = path;
    std::future<std::unique_ptr<KRZFile>> loaded = request->promise.get_future();
    {
        const std::lock_guard hold(shared.urgentLock);
        shared.loads.push_back(std::move(request));
    }
    shared.work.Notify();
    if (shared.idle.load() == 0)
        shared.MakeWorkerIfNone();
    return loaded;
}

} // namespace sweep

SweepEngine::SweepEngine(SweepSettings settings) : engine_(std::make_unique<sweep::Engine>(std::move(settings))) {}
SweepEngine::~SweepEngine() = default;
SweepEngine::Taken SweepEngine::Take(SweepEvent& event, std::chrono::nanoseconds wait) { return engine_->Take(event, wait); }
std::future<std::unique_ptr<KRZFile>> SweepEngine::LoadSoon(const std::string& name, const std::string& path)
{
    return engine_->LoadSoon(name, path);
}
SweepHeld SweepEngine::Held() const { return engine_->Held(); }

std::string SweepEvent::PathOf(std::size_t i) const
{
    return !directory || directory->empty() ? std::string(records[i].name) : JoinPath(*directory, records[i].name);
}
