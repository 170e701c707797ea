#include "sweeper/load_ahead.h"

#include "platform/open_in_directory.h"
#include "platform/path_rules.h"

#include <algorithm>

LoadAhead::LoadAhead() = default;

LoadAhead::~LoadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        ++offered_;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

template <class Ready>
void LoadAhead::Await(std::unique_lock<std::mutex>& lock, const std::atomic<std::uint64_t>& changes,
                      std::condition_variable& cv, int& sleepers, Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!quit_ && !ready()) {
        const std::uint64_t seen = changes.load(std::memory_order_acquire);
        lock.unlock();
        bool changed = false;
        while (!changed && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
            changed = changes.load(std::memory_order_acquire) != seen;
        }
        lock.lock();
        if (!changed && !quit_ && !ready()) {
            ++sleepers;
            cv.wait(lock, [&] { return quit_ || ready(); });
            --sleepers;
        }
    }
}

void LoadAhead::Start(std::shared_ptr<const DirectoryHandle> dir, std::vector<std::string> paths)
{
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        ++start_;
        dir_ = std::move(dir);
        paths_ = std::move(paths);
        slots_ = std::vector<Slot>(paths_.size());
        next_ = 0;
        taken_ = 0;
        ++offered_;
        if (workers_.empty()) {
            // The sweep's own thread formats and lists; a few more load.
            const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
            for (unsigned i = 0; i < std::min(cores - 1, 4u); ++i)
                workers_.emplace_back([this] { Work(); });
        }
        wake = sleepingWorkers_ > 0 && !paths_.empty();
    }
    if (wake)
        wake_.notify_one(); // that worker wakes the next one while there is more to load
}

void LoadAhead::Stop()
{
    const std::lock_guard lock(mutex_);
    ++start_;
    dir_.reset();
    paths_.clear();
    slots_.clear();
    next_ = 0;
    taken_ = 0;
}

void LoadAhead::NewRound()
{
    const std::lock_guard lock(mutex_);
    ++round_;
}

std::unique_ptr<KRZFile> LoadAhead::Take(const std::string& path, const DirectoryHandle* dir)
{
    std::unique_lock lock(mutex_);
    const auto found = std::find(paths_.begin() + static_cast<std::ptrdiff_t>(taken_), paths_.end(), path);
    if (found == paths_.end()) {
        lock.unlock();
        return LoadNow(path, dir);
    }
    const std::shared_ptr<const DirectoryHandle> started = dir_;
    const auto index = static_cast<std::size_t>(found - paths_.begin());
    const bool heldBack = next_ < slots_.size() && next_ >= taken_ + kAhead;
    taken_ = index + 1;
    if (heldBack) {
        ++offered_;
        if (sleepingWorkers_ > 0)
            wake_.notify_one();
    }
    // No worker has begun it: the sweep would only wait, so it loads the
    // file itself while the workers go on with the next ones.
    if (index >= next_) {
        next_ = index + 1;
        lock.unlock();
        return LoadNow(path, started.get());
    }
    Await(lock, finished_, done_, sleepingSweeps_, [&] { return slots_[index].done; });
    Slot slot = std::move(slots_[index]);
    const bool stale = slot.round != round_;
    lock.unlock();
    if (stale)
        return LoadNow(path, started.get());
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(slot.krz);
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
        Await(lock, offered_, wake_, sleepingWorkers_, [&] { return Claimable(); });
        if (quit_)
            return;
        const std::size_t index = next_++;
        if (Claimable() && sleepingWorkers_ > 0)
            wake_.notify_one();
        const std::uint64_t start = start_;
        Slot slot;
        slot.round = round_;
        const std::string path = paths_[index];
        const std::shared_ptr<const DirectoryHandle> dir = dir_;
        lock.unlock();
        try {
            slot.krz = LoadNow(path, dir.get());
        } catch (...) {
            slot.error = std::current_exception();
        }
        lock.lock();
        if (start != start_)
            continue; // the sweep has moved on to another directory
        slot.done = true;
        slots_[index] = std::move(slot);
        ++finished_;
        if (sleepingSweeps_ > 0)
            done_.notify_one();
    }
}
