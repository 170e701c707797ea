#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Runs produce(i) for every i in [0, count) on `jobs` threads and
// consume(i, result) on the calling thread in the order of i, with at most
// `window` results made ahead of the one consumed. A failure in produce is
// thrown again in its turn; one in consume stops the threads and goes on.
template <class Result, class Produce, class Consume>
void OrderedMap(std::size_t count, unsigned jobs, std::size_t window, Produce produce, Consume consume)
{
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool ready = false;
    };
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable ready, space;
    std::size_t next = 0, consumed = 0;
    bool stop = false;

    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            space.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
            if (stop || next >= count)
                return;
            const std::size_t i = next++;
            lock.unlock();
            Slot made;
            try {
                made.result.emplace(produce(i));
            } catch (...) {
                made.failure = std::current_exception();
            }
            made.ready = true;
            lock.lock();
            slots[i % window] = std::move(made);
            if (i == consumed)
                ready.notify_one();
        }
    };

    std::vector<std::thread> threads;
    const auto finish = [&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        space.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    };
    try {
        for (unsigned t = 0; t < jobs; ++t)
            threads.emplace_back(work);
        for (std::size_t i = 0; i < count; ++i) {
            Slot taken;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return slots[i % window].ready; });
                taken = std::move(slots[i % window]);
                slots[i % window] = Slot{};
                ++consumed;
            }
            space.notify_one();
            if (taken.failure)
                std::rethrow_exception(taken.failure);
            consume(i, *taken.result);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
