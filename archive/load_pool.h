#pragma once

#include "platform/thread_budget.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Loads handed over by one thread while it goes on with its own work (a
// walk of a disk image's directories, a pass over an archive's headers),
// done on helper threads lent by a budget and, once all are handed over,
// on the handing thread too. Each thread does them through a worker of its
// own (a handle on the image, an inflater), made on that thread. Loads are
// taken in chunks of neighbours in the order given, so that each thread's
// reads lie close together; they are handed over a chunk at a time, and a
// helper is woken only when one waits for them.
//
// Threads: Add, Finish and the destructor are the handing thread's; the
// helpers take loads, and everything below mutex_ is shared under it.
template <typename Load>
class LoadPool {
public:
    using Worker = std::function<void(const Load&)>;
    // Makes a helper's worker on the helper's thread; one that throws
    // leaves the loads to the other threads.
    using WorkerMaker = std::function<Worker()>;

    struct Limits {
        std::size_t chunk = 32;        // loads a thread takes at a time
        std::size_t perHelper = 64;    // loads waiting before a helper is woken, or one more started
        std::size_t mostHelpers = 15;  // besides the handing thread
    };

    LoadPool(Worker own, WorkerMaker makeHelper, ThreadBudget& budget, Limits limits)
        : own_(std::move(own)), makeHelper_(std::move(makeHelper)), budget_(budget), limits_(limits),
          moreThreads_(makeHelper_ != nullptr && limits.mostHelpers > 0)
    {
    }
    ~LoadPool() { Finish(); }
    LoadPool(const LoadPool&) = delete;
    LoadPool& operator=(const LoadPool&) = delete;

    void Add(Load load)
    {
        batch_.push_back(std::move(load));
        if (batch_.size() >= limits_.chunk)
            HandOver();
    }

    // Does what is left, also on this thread, and waits for the helpers.
    void Finish()
    {
        {
            const std::lock_guard lock(mutex_);
            if (finished_ && helpers_.empty())
                return;
            std::move(batch_.begin(), batch_.end(), std::back_inserter(waiting_));
            batch_.clear();
            finished_ = true;
        }
        more_.notify_all();
        Work(own_);
        for (std::thread& helper : helpers_)
            helper.join();
        budget_.Give(static_cast<unsigned>(helpers_.size()));
        helpers_.clear();
    }

private:
    // Hands the loads gathered to the helpers in one piece. Only once loads
    // pile up is a helper that waits woken, or else another started: a
    // helper that is busy takes the next chunk when it is done, and waking
    // one costs the handing thread more than a few loads.
    void HandOver()
    {
        std::size_t waiting = 0;
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            std::move(batch_.begin(), batch_.end(), std::back_inserter(waiting_));
            waiting = waiting_.size();
            wake = idle_ > 0 && waiting >= limits_.perHelper;
        }
        batch_.clear();
        if (wake)
            more_.notify_one();
        else if (moreThreads_ && helpers_.size() < limits_.mostHelpers && waiting >= limits_.perHelper)
            StartHelper();
    }

    void StartHelper()
    {
        if (budget_.Take(1) == 0)
            return; // asked again with the next load: another reader may have given one back
        try {
            helpers_.emplace_back([this] {
                Worker worker;
                try {
                    worker = makeHelper_();
                } catch (const std::exception&) {
                    return; // the other threads do its share
                }
                Work(worker);
            });
        } catch (const std::system_error&) {
            budget_.Give(1);
            moreThreads_ = false; // the loads go on with the threads there are
        }
    }

    // Takes chunks of loads until nothing more comes and none is left.
    void Work(const Worker& worker)
    {
        std::vector<Load> chunk;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                more_.wait(lock, [this] { return !waiting_.empty() || finished_; });
                --idle_;
                if (waiting_.empty())
                    return;
                const auto n = static_cast<std::ptrdiff_t>(std::min(limits_.chunk, waiting_.size()));
                chunk.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.begin() + n));
                waiting_.erase(waiting_.begin(), waiting_.begin() + n);
            }
            for (const Load& load : chunk)
                worker(load);
        }
    }

    Worker own_;
    WorkerMaker makeHelper_;
    ThreadBudget& budget_;
    const Limits limits_;
    std::vector<std::thread> helpers_; // the handing thread starts and joins them, each on a thread of the budget
    bool moreThreads_;                 // the handing thread's: threads may still be made
    std::vector<Load> batch_;          // the handing thread's: loads not handed over yet

    std::mutex mutex_;
    std::condition_variable more_;
    std::deque<Load> waiting_; // under mutex_: the handing thread adds, any thread takes
    std::size_t idle_ = 0;     // under mutex_: threads waiting for a chunk
    bool finished_ = false;    // under mutex_: the handing thread sets it once nothing more comes
};
