// The caller's side of a sweep: handing out the tree in walk order, looking
// at each directory again after each of its subdirectories, and doing the
// work it would otherwise wait for.
#include "sweep/sweep_state.h"

#include "archive/archive_names.h"
#include "sweep/descriptor_budget.h"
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

constexpr std::size_t kBatch = 256; // events handed over at one hold of the lock
constexpr std::chrono::milliseconds kOwnerWait{2}; // for a worker to take up the work that is its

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

DirectoryIdentity IdentityOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), Nanoseconds(info.st_mtim)};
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

} // namespace

Engine::Engine(SweepSettings settings)
    : settings_(std::move(settings)), archiveNames_(settings_.archives ? &IsArchiveName : nullptr),
      rootFd_(OpenRoot(settings_.files.empty() ? settings_.root : std::string("/"))),
      openAtStart_(descriptor_budget::OpenNow()),
      ownWorkerKeeps_(descriptor_budget::OwnTableKeeps(openAtStart_.size(), kOwnWorkerKeeps)),
      descriptors_(descriptor_budget::SplitFor(descriptor_budget::Free(openAtStart_.size()), kSharedWorkerKeeps)),
      chain_(descriptors_.chain), callerDirectories_(rootFd_, descriptors_.callerKeeps, 0)
{
    struct stat info {};
    ::fstat(rootFd_, &info);
    rootKey_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    const std::lock_guard lock(mutex_);
    if (!settings_.files.empty()) {
        // A list of files is a directory of them, read already.
        root_ = NewNode(nullptr, std::string(), Node::Kind::list);
        auto entries = std::make_shared<DirectoryEntries>();
        entries->files = settings_.files;
        root_->entries = std::move(entries);
        root_->files.resize(settings_.files.size());
        root_->state = Node::State::read;
        Frame top;
        top.node = root_.get();
        frames_.push_back(std::move(top));
        pending_.insert({root_.get(), 0});
        Offered(1);
        return;
    }
    // A file as the root is an archive or disc image swept as its tree.
    const bool directory = S_ISDIR(info.st_mode);
    root_ = NewNode(nullptr, settings_.root, directory ? Node::Kind::directory : Node::Kind::archive);
    if (directory) {
        if (const int error = chain_.OpenRoot(settings_.root)) {
            ::close(rootFd_);
            throw std::system_error(error, std::generic_category(), settings_.root);
        }
    }
    Queue(root_.get());
    Frame top;
    top.node = root_.get();
    top.chained = directory;
    frames_.push_back(std::move(top));
    path_ = settings_.root;
    if (settings_.pause && PathContains(settings_.root, settings_.pauseAt) && settings_.pauseAt != settings_.root) {
        pausePath_ = settings_.pauseAt;
        std::string_view below = std::string_view(pausePath_).substr(settings_.root.size());
        while (!below.empty()) {
            while (!below.empty() && below.front() == '/')
                below.remove_prefix(1);
            const std::size_t slash = below.find('/');
            if (!below.empty())
                pausePlace_.components.emplace_back(below.substr(0, slash));
            below = slash == std::string_view::npos ? std::string_view() : below.substr(slash);
        }
        pausePlace_.file = MatchesPattern(pausePlace_.components.back(), listing::kFilePattern);
        paused_ = true;
    }
}

Engine::~Engine()
{
    Stop();
    for (std::thread& worker : workers_) // made under the lock, never after Stop
        worker.join();
    const std::lock_guard lock(mutex_);
    if (root_)
        Destroy(root_);
    ::close(rootFd_);
}

void Engine::Stop()
{
    ready_.clear();
    harvest_.clear();
    handedOut_ = 0;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    progress_.notify_all();
}

SweepEngine::Taken Engine::Take(SweepEvent& event, std::chrono::nanoseconds wait)
{
    using Clock = std::chrono::steady_clock;
    if (handedOut_ == ready_.size()) {
        ready_.clear(); // the events' room is used again
        handedOut_ = 0;
        const Clock::time_point deadline =
            wait >= Clock::time_point::max() - Clock::now() ? Clock::time_point::max() : Clock::now() + wait;
        callerHurried_ = deadline != Clock::time_point::max();
        callerDeadline_ = deadline;
        bool more = false;
        bool over = false;
        for (;;) {
            Lock lock(mutex_);
            const bool handedOver = HandOver();
            more = Advance(lock, deadline);
            over = stop_ || frames_.empty();
            lock.unlock();
            // The work that needs no lock: the files' events, freeing what
            // the workers are not to, and the look a directory wants.
            Harvest();
            if (!handedOver)
                garbage_ = Garbage();
            Release();
            if (!lookWanted_)
                break;
            lookWanted_ = false;
            Look(frames_.back());
            if (!ready_.empty())
                break;
        }
        if (!more && ready_.empty())
            return over ? SweepEngine::Taken::end : SweepEngine::Taken::later;
    }
    garbage_.Take(event); // the event before, which the caller is done with
    event = std::move(ready_[handedOut_++]);
    return SweepEngine::Taken::event;
}

// Hands what the caller is done with to the workers to free, once there is
// enough of it to be worth a worker's while.
bool Engine::HandOver()
{
    if (garbage_.Size() < kHandOver && garbage_.bytes < kHandOverBytes)
        return true; // kept for later
    // Without workers, or with workers that are behind, the caller frees it.
    if (threads_ == 0 || toFree_.Size() >= kUnfreed || toFree_.bytes >= settings_.budget / 4)
        return false;
    toFree_.Take(garbage_);
    if (idle_ > 0)
        work_.notify_one();
    return true;
}

// Moves the walk on to its next events, each taken into ready_, a
// directory's at one hold of the lock: the directory and its files as far
// as they are done. Returns false when the walk is over, stopped, or the
// deadline passed with nothing to give.
bool Engine::Advance(Lock& lock, std::chrono::steady_clock::time_point deadline)
{
    // What needs the lock let go of (waiting, work of its own, a look at
    // the disk) waits until what is ready has been handed out.
    const auto holding = [this] { return !ready_.empty(); };
    for (;;) {
        if (stop_ || frames_.empty())
            return false;
        Frame& frame = frames_.back();
        Node* node = frame.node;
        switch (frame.phase) {
        case Frame::Phase::enter:
            if (holding())
                return true;
            switch (node->state) {
            case Node::State::pending:
                // Work a worker holds the parent of for is that worker's,
                // unless it is not taken up soon.
                if (node->owner != 0 && !Wait(lock, node, std::min(deadline, std::chrono::steady_clock::now() + kOwnerWait)))
                    RunInline({node, -1}, lock);
                else if (node->owner == 0)
                    RunInline({node, -1}, lock);
                if (CallerLate()) // back by the deadline after a piece of its own work
                    return false;
                continue;
            case Node::State::taken:
                if (!Wait(lock, node, deadline))
                    return false;
                continue;
            case Node::State::deferred:
                // The same directory as one met elsewhere: entered here only
                // if the sweep has not been in it yet.
                if (visited_.count(KeyOf(*node)))
                    Pop(false);
                else
                    RunInline({node, -1}, lock, true);
                continue;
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
            case Node::State::read:
                break;
            }
            if (node->identified && !visited_.insert(KeyOf(*node)).second) {
                Pop(false); // entered already by another path (a bind mount)
                continue;
            }
            if (node->IsDisk() && node != root_.get()) {
                const bool parentChained = frames_.size() >= 2 && frames_[frames_.size() - 2].chained;
                frame.chained = parentChained && !node->children.empty() &&
                                chain_.Enter(node->name, node->identity.device, node->identity.inode) == 0;
            }
            frame.phase = Frame::Phase::files;
            frame.next = 0;
            {
                directory_ = std::make_shared<const std::string>(path_);
                SweepEvent& event = ready_.emplace_back();
                event.kind = SweepEvent::Kind::directory;
                event.path = path_;
                event.files = node->files.size();
                event.entries = node->entries;
                event.archive = node->kind == Node::Kind::archive;
                event.skipped = node->skipped;
                event.stamp = node->stamp;
            }
            continue;

        case Frame::Phase::files: {
            if (frame.next == node->files.size()) {
                frame.phase = Frame::Phase::children;
                frame.next = 0;
                if (holding() && !settings_.loadFiles)
                    return true; // the caller may still load one of these files (Load)
                continue;
            }
            const std::string& name = node->entries->files[frame.next];
            FileSlot& slot = node->files[frame.next];
            if ((slot.state != FileSlot::State::done || paused_) && holding())
                return true;
            if (paused_ && PausesAt(name)) {
                Pause(lock);
                continue;
            }
            if (slot.state == FileSlot::State::pending) {
                if (node->owner != 0 && !Wait(lock, node, std::min(deadline, std::chrono::steady_clock::now() + kOwnerWait)))
                    RunInline({node, static_cast<std::int32_t>(frame.next)}, lock);
                else if (node->owner == 0)
                    RunInline({node, static_cast<std::int32_t>(frame.next)}, lock);
                if (CallerLate()) // back by the deadline after a piece of its own work
                    return holding();
                continue;
            }
            if (slot.state == FileSlot::State::taken) {
                if (!Wait(lock, node, deadline))
                    return false;
                continue;
            }
            // A slot that is done is no worker's any more: its event is made
            // from it once the lock is let go of (Harvest). Files joined to
            // it were done with it; the event names the last of them.
            const std::size_t joined = slot.result.joined;
            ready_.emplace_back().kind = SweepEvent::Kind::file;
            harvest_.push_back({ready_.size() - 1, &slot, &node->entries->files[frame.next], node->entries,
                                directory_, node->kind != Node::Kind::directory});
            frame.next += joined;
            if (ready_.size() >= kBatch)
                return true;
            continue;
        }

        case Frame::Phase::children: {
            if (frame.afterChild) {
                // The directory is looked at again after each subdirectory. A
                // look that finds it unchanged (one fstat) is taken at once;
                // one that must read it again is taken without the lock (Take).
                if (frame.chained && node->IsDisk() && !frame.look && !StillAsRead(frame)) {
                    lookWanted_ = true;
                    return true;
                }
                if (frame.look && frame.look->changed)
                    Replan(frame);
                frame.look.reset();
                frame.afterChild = false;
                continue;
            }
            if (frame.next == node->children.size()) {
                frame.phase = Frame::Phase::errors;
                frame.next = 0;
                continue;
            }
            Node* child = node->children[frame.next].get();
            if (paused_ && PausesAt(child->name)) {
                if (holding())
                    return true;
                Pause(lock);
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

bool Engine::RunInline(const Item& item, Lock& lock, bool again)
{
    // The caller does itself the work it needs next, so that the sweep goes
    // on also when no worker could be made, or all are busy further on.
    const auto found = pending_.find(item);
    if (found != pending_.end())
        pending_.erase(found);
    else if (!again)
        return false;
    Execute(item, callerDirectories_, callerScratch_, lock, again);
    return true;
}

// Makes the events of the files taken in the last Advance from their slots.
void Engine::Harvest()
{
    for (const Harvested& taken : harvest_) {
        SweepEvent& event = ready_[taken.event];
        FileSlot& slot = *taken.slot;
        event.entries = taken.entries;
        event.directory = taken.directory;
        event.catalogue = std::move(slot.result.catalogue);
        event.text = std::move(slot.result.text);
        event.pieces = std::move(slot.result.pieces);
        event.archive = taken.archive;
        event.files = slot.result.joined;
        event.records.reserve(slot.result.joined);
        for (std::uint32_t k = 0; k < slot.result.joined; ++k) {
            FileSlot& joined = taken.slot[k];
            SweptRecord& record = event.records.emplace_back(std::move(joined.result.record));
            record.name = taken.names[k];
            event.tally += record.tally;
            freed_ += joined.bytes;
            joined.bytes = 0;
        }
    }
    harvest_.clear();
}

// What the caller's events held ahead no longer counts in the budget: the
// workers go on once a quarter of it is free again, if it had stopped them.
void Engine::Release()
{
    held_ -= freed_;
    freed_ = 0;
    if (full_ && held_ < settings_.budget - settings_.budget / 4) {
        const std::lock_guard lock(mutex_);
        full_ = false;
        work_.notify_all();
    }
}

bool Engine::Wait(Lock& lock, const Node* node, std::chrono::steady_clock::time_point deadline)
{
    // The work waited for is most often a few microseconds from done: a
    // short look without the lock costs less than sleeping and being woken.
    // (With two cores or fewer the look would take a core from the workers.)
    if (spin_) {
        const std::uint64_t seen = finished_;
        lock.unlock();
        for (int i = 0; i < 2000 && finished_ == seen; ++i)
            CpuRelax();
        lock.lock();
        if (finished_ != seen)
            return true;
    }
    callerWaiting_ = true;
    waitingFor_ = node;
    bool timedOut = false;
    if (deadline == std::chrono::steady_clock::time_point::max())
        progress_.wait(lock);
    else
        timedOut = progress_.wait_until(lock, deadline) == std::cv_status::timeout;
    callerWaiting_ = false;
    waitingFor_ = nullptr;
    return !timedOut;
}

void Engine::Push(Node* child)
{
    frames_.back().lastChild = child->name;
    Frame frame;
    frame.node = child;
    frame.pathLength = path_.size();
    frames_.push_back(std::move(frame));
    if (path_.back() != '/')
        path_ += '/'; // in place: a deep path is not copied per directory
    path_ += child->name;
}

void Engine::Pop(bool entered)
{
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.chained && !frames_.empty())
        chain_.Leave();
    path_.resize(frame.pathLength);
    if (frames_.empty()) {
        Destroy(root_);
        return;
    }
    Frame& parent = frames_.back();
    Destroy(parent.node->children[parent.next - 1]);
    parent.afterChild = entered;
}

void Engine::Destroy(std::unique_ptr<Node>& node)
{
    if (!node)
        return;
    for (auto& child : node->children)
        Destroy(child);
    // Work waits for a node only while it is not read, or a file of it is not loaded.
    const bool waits = node->state == Node::State::pending ||
                       std::any_of(node->files.begin(), node->files.end(),
                                   [](const FileSlot& slot) { return slot.state == FileSlot::State::pending; });
    if (waits)
        for (auto it = pending_.lower_bound({node.get(), -1}); it != pending_.end() && it->node == node.get();)
            it = pending_.erase(it);
    std::size_t bytes = node->heldBytes;
    for (const FileSlot& slot : node->files)
        bytes += slot.bytes;
    Held(-static_cast<std::ptrdiff_t>(bytes));
    if (node->identified && node->state == Node::State::read)
        inFlight_.erase(KeyOf(*node));
    live_.erase(node->id);
    garbage_.nodes.push_back(std::move(node)); // freed without the lock
}

// Whether the directory of `frame`, looked at now, is still as it was read.
bool Engine::StillAsRead(const Frame& frame)
{
    int error = 0;
    const auto dir = chain_.Deepest(error);
    struct stat info {};
    return !dir || ::fstat(dir->Fd(), &info) != 0 ||
           read_freshness::StillFresh(frame.node->identity, frame.node->trusted, IdentityOf(info), FileClockNow());
}

// The look at a directory after one of its subdirectories, without the
// lock: unchanged, or what it holds now.
void Engine::Look(Frame& frame)
{
    Node* node = frame.node; // its identity is the caller's alone once it is entered
    auto look = std::make_unique<Frame::Look>();
    int error = 0;
    const auto dir = chain_.Deepest(error);
    look->at = FileClockNow();
    struct stat info {};
    look->changed = dir && ::fstat(dir->Fd(), &info) == 0 &&
                    !read_freshness::StillFresh(node->identity, node->trusted, IdentityOf(info), look->at);
    if (look->changed) {
        look->identity = IdentityOf(info);
        const int copy = ::openat(dir->Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        look->changed = copy >= 0 && ReadDirectoryAt(copy, listing::kFilePattern, archiveNames_, false, look->read) == 0;
        if (look->changed)
            for (const DirectoryRead::Entry& sub : look->read.subdirectories) {
                struct stat seen {};
                if (NameLess(frame.lastChild, sub.name) &&
                    ::fstatat(copy, sub.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0)
                    look->names[sub.name] = {static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino)};
            }
        if (copy >= 0)
            ::close(copy);
    }
    frame.look = std::move(look);
}

// Under the lock: a directory changed since it was read goes on with what it
// holds now after the name just swept. A subdirectory read ahead is kept
// when it is still the directory of that name.
void Engine::Replan(Frame& frame)
{
    Node* node = frame.node;
    Frame::Look& look = *frame.look;
    std::vector<std::unique_ptr<Node>> old;
    for (std::size_t i = frame.next; i < node->children.size(); ++i)
        old.push_back(std::move(node->children[i]));
    node->children.resize(frame.next);
    std::vector<Node*> fresh;
    for (DirectoryRead::Entry& sub : look.read.subdirectories) {
        if (!NameLess(frame.lastChild, sub.name))
            continue;
        const Node::Kind kind = sub.archive ? Node::Kind::archive : Node::Kind::directory;
        auto same = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<Node>& known) {
            if (!known || known->name != sub.name || known->kind != kind)
                return false;
            const auto now = look.names.find(sub.name);
            return !known->identified || (now != look.names.end() && now->second.device == known->identity.device &&
                                          now->second.inode == known->identity.inode);
        });
        if (same != old.end()) {
            node->children.push_back(std::move(*same));
        } else {
            node->children.push_back(NewNode(node, std::move(sub.name), kind));
            fresh.push_back(node->children.back().get());
        }
    }
    // What is dropped goes first, its work with it: a new node may have the
    // name of a dropped one, which the walk order holds the same.
    for (auto& dropped : old)
        Destroy(dropped);
    for (Node* child : fresh)
        Queue(child);
    node->identity = look.identity;
    node->readStarted = look.at;
    node->trusted = read_freshness::Trusted(node->identity, look.at);
    Offered(fresh.size());
}

bool Engine::PausesAt(std::string_view name) const
{
    return JoinPath(path_, name) == pausePath_;
}

void Engine::Pause(Lock& lock)
{
    // The workers wait until the pause is over: nothing after it is read before.
    lock.unlock();
    settings_.pause();
    lock.lock();
    paused_ = false;
    work_.notify_all();
}

std::unique_ptr<KRZFile> Engine::Load(const std::string& name, const std::string& path)
{
    Lock lock(mutex_);
    const Node* node = frames_.back().node;
    const bool isRoot = node == root_.get();
    const OpenPlan plan = isRoot || callerDirectories_.Holds(node->id) ? OpenPlan{node->id, node->id, {}}
                                                                      : PlanFor(node, callerDirectories_);
    lock.unlock();
    int fd = isRoot ? rootFd_ : callerDirectories_.Fd(node->id);
    if (fd < 0)
        fd = callerDirectories_.Open(plan);
    if (fd < 0)
        throw std::system_error(-fd, std::generic_category(), path);
    auto krz = std::make_unique<KRZFile>();
    PosixFile source(fd, name, path);
    krz->Load(path, source);
    return krz;
}

} // namespace sweep

SweepEngine::SweepEngine(SweepSettings settings) : engine_(std::make_unique<sweep::Engine>(std::move(settings))) {}
SweepEngine::~SweepEngine() = default;
SweepEngine::Taken SweepEngine::Take(SweepEvent& event, std::chrono::nanoseconds wait) { return engine_->Take(event, wait); }
std::unique_ptr<KRZFile> SweepEngine::Load(const std::string& name, const std::string& path)
{
    return engine_->Load(name, path);
}

std::string SweepEvent::PathOf(std::size_t i) const
{
    return !directory || directory->empty() ? std::string(records[i].name) : JoinPath(*directory, records[i].name);
}
