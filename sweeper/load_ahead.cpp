#include "sweeper/load_ahead.h"

#include "platform/directory_cache.h"
#include "platform/open_in_directory.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <system_error>

// The walk ahead: the sweep's walk on a thread of its own, listing each
// directory's files for the workers.
class LoadAhead::Walker : public WalkVisitor {
public:
    Walker(LoadAhead& owner, std::uint64_t walk) : owner_(owner), walk_(walk) {}

    // A walk that has fallen behind the sweep (a wide directory of empty
    // ones, where it does the same work) goes on from where the sweep is
    // instead of reading what the sweep has read already.
    //
    //
    // Nor does it go on through a region of directories with at most one
    // file each (a folder of many empty ones, a long chain): there a worker
    // cannot load much at once, and the walk ahead only reads what the sweep
    // reads at the same moment, most often in the same folder, which slows
    // the sweep down more than the shared work saves. After kSparseRun such
    // directories in a row it passes by the rest of the folder that holds
    // the first of them.
    bool Wanted(const std::string& path) override
    {
        if (sparseRun_ >= kSparseRun && PathContains(sparseParent_, path))
            return false;
        const std::lock_guard lock(owner_.mutex_);
        const std::string& sweep = owner_.position_;
        return sweep.empty() || !WalkOrderLess(path, sweep) || PathContains(path, sweep);
    }
    void Reading(const std::string& /*path*/, int fd) override
    {
        read_.reset();
        const std::int64_t started = FileClockNow();
        try {
            read_ = ReadAhead{IdentifyDirectory(fd, {}), started, {}};
        } catch (const std::system_error&) {
            // Not offered to the sweep, which reads it itself.
        }
    }
    void Read(const std::string& /*path*/, const std::vector<WalkSubdirectory>& subdirectories) override
    {
        if (!read_)
            return;
        for (const WalkSubdirectory& sub : subdirectories)
            if (sub.refused == 0)
                read_->entries.subdirectories.push_back(sub.entry);
    }
    bool Directory(const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                   const std::vector<std::string>& files) override
    {
        if (read_)
            read_->entries.files = files;
        std::vector<std::string> toLoad;
        for (const std::string& name : files)
            if (MatchesPattern(name, owner_.filePattern_)) // set before this walk began
                toLoad.push_back(name);
        if (toLoad.size() > 1) {
            sparseRun_ = 0;
        } else if (sparseRun_ == 0 || !PathContains(sparseParent_, path)) {
            sparseRun_ = 1;
            sparseParent_ = path.substr(0, path.rfind('/'));
        } else {
            ++sparseRun_;
        }
        return owner_.List(walk_, path, dir, std::move(toLoad), std::move(read_));
    }
    bool Unreadable(const std::string& /*path*/, int /*error*/, bool /*refused*/) override
    {
        const std::lock_guard lock(owner_.mutex_);
        return walk_ == owner_.walk_; // the sweep reports it when it gets there
    }

private:
    LoadAhead& owner_;
    std::uint64_t walk_;
    std::optional<ReadAhead> read_; // of the directory being read
    static constexpr int kSparseRun = 32;
    int sparseRun_ = 0;        // directories in a row with at most one file to load,
    std::string sparseParent_; // all below this one
};

LoadAhead::LoadAhead() = default;

LoadAhead::~LoadAhead()
{
    Stop();
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        ++offered_;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void LoadAhead::Begin(const std::string& root, const std::string& filePattern)
{
    Stop();
    std::uint64_t walk = 0;
    {
        const std::lock_guard lock(mutex_);
        walk = walk_;
        filePattern_ = filePattern;
        if (workers_.empty()) {
            // The sweep's own thread formats and lists, one walks ahead, a few load.
            const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
            for (unsigned i = 0; i < std::min(cores - 1, 4u); ++i)
                workers_.emplace_back([this] { Work(); });
        }
    }
    walker_ = std::thread([this, root, walk] { Walk(root, walk); });
}

void LoadAhead::Walk(std::string root, std::uint64_t walk)
{
    Walker walker(*this, walk);
    try {
        // Every file, as the lists read a directory; the ones to load are picked below.
        WalkDirectories(root, "*", walker);
    } catch (...) {
        // An unreadable root: the sweep meets it and reports it.
    }
}

bool LoadAhead::List(std::uint64_t walk, const std::string& path, const std::shared_ptr<const DirectoryHandle>& dir,
                     std::vector<std::string> names, std::optional<ReadAhead> read)
{
    // Made before the lock is taken: the sweep's thread waits for that lock.
    auto listed = std::make_shared<Listed>();
    listed->path = path;
    if (read) {
        listed->device = read->identity.device;
        listed->inode = read->identity.inode;
    }
    listed->read = std::move(read);
    listed->dir = dir;
    listed->names = std::move(names);
    listed->loads = std::make_unique<Slot[]>(listed->names.size());
    std::unique_lock lock(mutex_);
    // Past the sweep's directory only: what the sweep has passed it needs no more.
    const auto wanted = [&] { return position_.empty() || WalkOrderLess(position_, path); };
    if (walk != walk_ || !wanted())
        return walk == walk_;
    if (listedFiles_ - taken_ >= kWindow) {
        // Waits until half the window is free: the sweep then wakes the walk
        // once per many files rather than at each.
        walkWaits_ = true;
        space_.wait(lock, [&] { return walk != walk_ || listedFiles_ - taken_ <= kWindow / 2; });
        walkWaits_ = false;
        if (walk != walk_ || !wanted())
            return walk == walk_;
    }
    // The directory counts as one in the window, its files one each.
    listed->first = listedFiles_ + 1;
    listedFiles_ += listed->names.size() + 1;
    const bool toLoad = !listed->names.empty();
    listed_.push_back(std::move(listed));
    if (!toLoad)
        return true; // nothing for the workers: they go on watching, or sleeping
    ++offered_;
    const bool wake = sleepingWorkers_ > 0;
    lock.unlock();
    if (wake)
        wake_.notify_one(); // that worker wakes the next one while there is more to load
    return true;
}

void LoadAhead::Directory(const std::string& path, const DirectoryIdentity& identity)
{
    std::uint64_t passed = 0;
    {
        const std::lock_guard lock(mutex_);
        position_ = path;
        while (!listed_.empty() && WalkOrderLess(listed_.front()->path, path)) {
            passed = listed_.front()->first + listed_.front()->names.size();
            listed_.pop_front();
        }
        // Only the directory the sweep holds: not another made at that path
        // after the walk ahead listed the first.
        const auto same = [&](const Listed& listed) {
            return listed.path == path && listed.device == identity.device && listed.inode == identity.inode;
        };
        current_ = !listed_.empty() && same(*listed_.front()) ? listed_.front() : nullptr;
        next_ = 0;
        if (current_)
            passed = current_->first;
    }
    Passed(passed);
}

std::optional<LoadAhead::ReadAhead> LoadAhead::Read(const std::string& path, const DirectoryIdentity& now)
{
    std::optional<ReadAhead> read;
    std::uint64_t passed = 0;
    {
        const std::lock_guard lock(mutex_);
        position_ = path; // the sweep reads it now, if not from here
        while (!listed_.empty() && WalkOrderLess(listed_.front()->path, path)) {
            passed = listed_.front()->first + listed_.front()->names.size();
            listed_.pop_front();
        }
        if (!listed_.empty() && listed_.front()->path == path) {
            Listed& front = *listed_.front();
            if (front.read && front.read->identity == now)
                read = std::move(front.read);
            front.read.reset();
            passed = front.first;
        }
    }
    Passed(passed);
    return read;
}

void LoadAhead::Passed(std::uint64_t taken)
{
    const std::uint64_t before = taken_;
    if (taken <= before)
        return;
    taken_ = taken;
    const bool wakeWalk = walkWaits_ && listedFiles_ - taken <= kWindow / 2;
    // Files listed beyond the window's old end may be claimed now; at a
    // batch's worth more room a sleeping worker is woken (not at every
    // file, as waking one costs the sweep more than a load). Otherwise the
    // watching workers are left alone: each change they see makes them
    // take the lock.
    const bool more = listedFiles_ > before + kWindow && taken / kBatch != before / kBatch;
    if (more)
        ++offered_;
    const bool wakeWorker = more && sleepingWorkers_ > 0;
    if (wakeWalk || wakeWorker) {
        const std::lock_guard lock(mutex_); // so that a thread about to sleep sees the change first
    }
    if (wakeWalk)
        space_.notify_one();
    if (wakeWorker)
        wake_.notify_one();
}

void LoadAhead::Stop()
{
    {
        const std::lock_guard lock(mutex_);
        ++walk_;
        listed_.clear();
        current_.reset();
        next_ = 0;
        position_.clear();
        taken_ = listedFiles_.load();
    }
    space_.notify_all();
    if (walker_.joinable())
        walker_.join();
}

void LoadAhead::NewRound() { ++round_; }

std::unique_ptr<KRZFile> LoadAhead::Take(const std::string& path, const DirectoryHandle* dir)
{
    // current_ and next_ belong to the sweep's thread; the slots are claimed
    // through their state, without the lock.
    const std::shared_ptr<Listed> listed = current_;
    std::size_t index = 0;
    if (listed) {
        const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
        const auto found = std::find(listed->names.begin() + static_cast<std::ptrdiff_t>(next_), listed->names.end(), name);
        index = static_cast<std::size_t>(found - listed->names.begin());
        if (found == listed->names.end() || !IsJoinedPath(path, listed->path, name))
            return LoadNow(path, dir);
    } else {
        return LoadNow(path, dir);
    }
    for (std::size_t passed = next_; passed < index; ++passed) {
        int free = kFree; // no worker loads what the sweep has passed
        listed->loads[passed].state.compare_exchange_strong(free, kClaimed);
    }
    next_ = index + 1;
    Passed(listed->first + next_);
    Slot& slot = listed->loads[index];
    // The sweep's own loads go through the directory as it holds it.
    const DirectoryHandle* through = dir ? dir : listed->dir.get();
    // No worker has begun it: the sweep would only wait, so it loads the
    // file itself while the workers go on with the next ones.
    int free = kFree;
    if (slot.state.compare_exchange_strong(free, kClaimed))
        return LoadNow(path, through);
    AwaitLoad(slot);
    if (slot.round != round_)
        return LoadNow(path, through);
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(slot.krz);
}

void LoadAhead::AwaitLoad(const Slot& slot)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (slot.state != kLoaded) {
        if (std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock lock(mutex_);
        sweepSleeps_ = true;
        done_.wait(lock, [&] { return slot.state == kLoaded; });
        sweepSleeps_ = false;
    }
}

std::unique_ptr<KRZFile> LoadAhead::LoadNow(const std::string& path, const DirectoryHandle* dir)
{
    auto krz = std::make_unique<KRZFile>();
    if (dir)
        OpenInDirectory(path, *dir, LastComponent(path), [&krz](const std::string& openable) { krz->Load(openable); });
    else
        krz->Load(path);
    return krz;
}

void LoadAhead::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A batch of files from the first directory with some left, within
        // the window past the sweep's file.
        std::shared_ptr<Listed> listed;
        std::size_t begin = 0;
        std::size_t end = 0;
        const auto claim = [&] {
            const std::uint64_t limit = taken_ + kWindow;
            for (const std::shared_ptr<Listed>& candidate : listed_) {
                if (candidate->handedOut == candidate->names.size())
                    continue;
                if (candidate->first + candidate->handedOut >= limit)
                    return false;
                listed = candidate;
                begin = candidate->handedOut;
                end = std::min({candidate->names.size(), begin + kBatch, static_cast<std::size_t>(limit - candidate->first)});
                candidate->handedOut = end;
                return true;
            }
            return false;
        };
        auto until = std::chrono::steady_clock::now() + kWatch;
        for (;;) {
            if (quit_)
                return;
            if (claim())
                break;
            const std::uint64_t seen = offered_;
            lock.unlock();
            bool changed = false;
            while (!changed && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
                changed = offered_ != seen;
            }
            lock.lock();
            if (!changed && !quit_) {
                // Counted as asleep before the last look: whoever offers
                // more after that look sees a sleeper and wakes it.
                ++sleepingWorkers_;
                if (offered_ == seen)
                    wake_.wait(lock);
                --sleepingWorkers_;
                until = std::chrono::steady_clock::now() + kWatch;
            }
        }
        if (end < listed->names.size() && sleepingWorkers_ > 0)
            wake_.notify_one(); // more to load: the next worker joins in
        lock.unlock();
        for (std::size_t i = begin; i < end; ++i) {
            Slot& slot = listed->loads[i];
            int free = kFree;
            if (!slot.state.compare_exchange_strong(free, kClaimed))
                continue; // the sweep has taken or passed it
            slot.round = round_;
            try {
                slot.krz = LoadNow(JoinPath(listed->path, listed->names[i]), listed->dir.get());
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.state = kLoaded;
            if (sweepSleeps_) {
                const std::lock_guard wakeLock(mutex_);
                done_.notify_one();
            }
        }
        lock.lock();
    }
}
