/*
 * Puts threads to sleep and wakes them with a futex on a Beacon's count, and changes a WorkStack's
 * items under its lock. Each change to the items ends in Changed(), which republishes the hints
 * that other threads read without the lock.
 */
#include "sweep/work_stacks.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sweep {

bool Beacon::Wait(std::uint32_t seen, std::chrono::steady_clock::time_point deadline)
{
    bool inTime = true;
    // The futex call can return early, on a signal for instance, so its result is ignored and the
    // count decides. The kernel compares the count with `seen` again before sleeping, so a Wake
    // just before the call is not lost.
    while (count_.load() == seen) {
        timespec timeout{};
        timespec* limit = nullptr;
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                inTime = false;
                break;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // The timeout is relative, hence worked out anew each round: 2.5 s left gives tv_sec 2
            // and tv_nsec 500000000.
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            limit = &timeout;
        }
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&count_), FUTEX_WAIT_PRIVATE, seen, limit, nullptr, 0);
    }
    // Undoes Prepare's increment on both ways out, so a caller must not also Cancel.
    waiters_.fetch_sub(1);
    return inTime;
}

void Beacon::Wake(unsigned count)
{
    count_.fetch_add(1);
    // The kernel reads this as an int, where ~0u would be -1.
    const int woken = count > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&count_), FUTEX_WAKE_PRIVATE, woken, nullptr, nullptr, 0);
}

void WorkStack::Changed()
{
    const WalkPlace top = items_.empty() ? WalkPlace::Last() : items_.back().node->place;
    topHigh_.store(top.high, std::memory_order_relaxed);
    topLow_.store(top.low, std::memory_order_relaxed);
    topOwner_.store(items_.empty() ? 0 : items_.back().node->owner, std::memory_order_relaxed);
    size_.store(items_.size());
}

void WorkStack::PushInOrder(std::vector<Item>& items)
{
    const std::lock_guard hold(lock_);
    // Items A, B, C go on as C, B, A, which leaves A on top.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        items_.push_back(std::move(*it));
    Changed();
    items.clear();
}

void WorkStack::Push(Item item)
{
    const std::lock_guard hold(lock_);
    items_.push_back(std::move(item));
    Changed();
}

void WorkStack::Clear()
{
    // Outlives the lock below, so the items are destroyed after it is released.
    std::vector<Item> gone;
    {
        const std::lock_guard hold(lock_);
        gone.swap(items_);
        Changed();
    }
}

} // namespace sweep
