/*
 * Shares one batch at a time between the pool's threads and the caller, through a cursor and a
 * finished count that the mutex guards. LoadAll publishes the batch, loads paths alongside the
 * workers, and returns once every load has ended.
 */
#include "cli/load_pool.h"

LoadPool::LoadPool(unsigned threads)
{
    for (unsigned i = 0; i < threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

LoadPool::~LoadPool()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex, or a worker about to sleep could miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

// Loads the next path of the batch, if any; the lock is released meanwhile.
bool LoadPool::TakeOne(std::unique_lock<std::mutex>& lock)
{
    if (!paths_ || next_ >= paths_->size())
        return false;
    const std::size_t i = next_++;
    const std::string& path = (*paths_)[i];
    Result& result = (*results_)[i];
    lock.unlock();
    try {
        result.krz.Load(path);
    } catch (...) {
        // Kept for the caller: an exception leaving a worker thread would end the process.
        result.error = std::current_exception();
    }
    lock.lock();
    if (++finished_ == paths_->size())
        done_.notify_all();
    return true;
}

void LoadPool::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || (paths_ && next_ < paths_->size()); });
        if (stop_)
            return;
        while (TakeOne(lock)) {
        }
    }
}

std::vector<LoadPool::Result> LoadPool::LoadAll(const std::vector<std::string>& paths)
{
    std::vector<Result> results(paths.size());
    if (paths.empty())
        return results;
    std::unique_lock lock(mutex_);
    paths_ = &paths;
    results_ = &results;
    next_ = 0;
    finished_ = 0;
    if (paths.size() > 1)
        wake_.notify_all();
    while (TakeOne(lock)) {
    }
    // No path left to claim does not mean all are loaded: workers may still be writing into
    // `results`.
    done_.wait(lock, [&] { return finished_ == paths.size(); });
    paths_ = nullptr;
    results_ = nullptr;
    return results;
}
