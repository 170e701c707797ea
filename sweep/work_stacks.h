#pragma once

#include "sweep/sweep_tree.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sweep {

// A count that threads wait on for something to happen: a waiter that finds
// nothing to do waits until the count moves on, and whoever makes something
// happen moves it on and wakes waiters only when there are any, so that
// making work or results costs no system call while nobody waits.
//
// The protocol (every operation sequentially consistent): a waiter counts
// itself in `waiters_` and reads the count (Prepare), looks once more for
// what it waits for, and only then sleeps until the count differs from what
// it read (Wait). Whoever makes it happen stores it first and then calls
// Notify, which reads `waiters_`: either the waiter's second look sees the
// store, or Notify sees the waiter and moves the count on, which ends or
// prevents its sleep.
class Beacon {
public:
    std::uint32_t Prepare()
    {
        waiters_.fetch_add(1);
        return count_.load();
    }
    void Cancel() { waiters_.fetch_sub(1); }
    // Sleeps until the count differs from `seen` or `deadline` passes
    // (time_point::max(): no deadline); the waiter no longer counts after it.
    // False when the deadline passed.
    bool Wait(std::uint32_t seen, std::chrono::steady_clock::time_point deadline);
    // Wakes up to `count` waiters (all of them with `all`).
    void Notify(bool all = false) { Notify(all ? ~0u : 1u); }
    void Notify(unsigned count)
    {
        if (waiters_.load() > 0)
            Wake(count);
    }

private:
    void Wake(unsigned count);
    std::atomic<std::uint32_t> count_{0};
    std::atomic<std::uint32_t> waiters_{0};
};

// One thread's stack of work: it pushes the work a read of its makes, a
// read's pieces in reverse, so that its top is its earliest in walk order.
// A thread takes the top that comes first in walk order of all the stacks'
// (Shared::TakeWork), so that the threads work where the caller is, and
// what it needs soonest is done first; since what a thread pushes follows
// what it took, each stack stays in walk order. A lock of its own, held for
// a push or a pop: the threads of a sweep share none.
class WorkStack {
public:
    // Pushes `items` so that the first of them is taken first.
    void PushInOrder(std::vector<Item>& items);
    void Push(Item item);
    // The top item that thread `thread` may take (its owner is 0 or
    // `thread`) and `take` accepts (false: left where it is); with `deep`,
    // the first such item from the top down. False when there is none.
    template <typename Decide>
    bool Take(unsigned thread, Item& item, Decide&& take, bool deep = false)
    {
        const std::lock_guard hold(lock_);
        for (std::size_t at = items_.size(); at-- > 0;) {
            Item& candidate = items_[at];
            if ((candidate.node->owner == 0 || candidate.node->owner == thread) && take(candidate)) {
                item = std::move(candidate);
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
                Changed();
                return true;
            }
            if (!deep)
                break;
        }
        return false;
    }
    // Without the lock, a hint: whether there may be work to take.
    bool MayHold() const { return size_.load() > 0; }
    // Without the lock, a hint: where its top lies in walk order, and the
    // thread it is kept for (0: any); Last() when it is empty.
    WalkPlace TopPlace() const { return {topHigh_.load(std::memory_order_relaxed), topLow_.load(std::memory_order_relaxed)}; }
    unsigned TopOwner() const { return topOwner_.load(std::memory_order_relaxed); }
    // Lets go of every item (the sweep ends).
    void Clear();

private:
    void Changed(); // under lock_: the hints anew
    std::mutex lock_;
    std::vector<Item> items_;         // under lock_
    std::atomic<std::size_t> size_{0}; // items_.size(), written under lock_ (a store the Beacon protocol orders)
    std::atomic<std::uint64_t> topHigh_{~std::uint64_t{0}}; // the top's place and owner, written under lock_
    std::atomic<std::uint64_t> topLow_{~std::uint64_t{0}};
    std::atomic<unsigned> topOwner_{0};
};

} // namespace sweep
