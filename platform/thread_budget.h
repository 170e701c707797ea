#pragma once

#include <atomic>

// The threads a process runs its work on, beyond the thread that asked for
// the work: the sweep's workers, a disk image's loaders and the readers of
// an archive's parts all draw from one budget, so that work nested in work
// (an image inside a sweep, an archive inside an image) never runs on more
// threads than the budget holds. The command that starts the work makes
// the budget and hands it down.
class ThreadBudget {
public:
    // `threads`: the work's threads in all, the asking thread among them
    // (so a budget of 1 lends none).
    explicit ThreadBudget(unsigned threads) : free_(threads > 0 ? threads - 1 : 0), total_(threads > 0 ? threads : 1) {}
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // Takes up to `wanted` threads; returns how many it took, maybe none.
    unsigned Take(unsigned wanted)
    {
        unsigned free = free_.load(std::memory_order_relaxed);
        for (;;) {
            const unsigned taken = free < wanted ? free : wanted;
            if (taken == 0 || free_.compare_exchange_weak(free, free - taken, std::memory_order_acq_rel))
                return taken;
        }
    }
    void Give(unsigned threads) { free_.fetch_add(threads, std::memory_order_acq_rel); }

    unsigned Total() const { return total_; }
    unsigned Free() const { return free_.load(std::memory_order_relaxed); }

    // The default: one thread per core this process may run on, at most 16.
    static unsigned DefaultThreads();

private:
    std::atomic<unsigned> free_;
    const unsigned total_;
};

// Threads taken from a budget for as long as it lives.
class ThreadLease {
public:
    ThreadLease(ThreadBudget& budget, unsigned wanted) : budget_(budget), taken_(budget.Take(wanted)) {}
    ~ThreadLease() { budget_.Give(taken_); }
    ThreadLease(const ThreadLease&) = delete;
    ThreadLease& operator=(const ThreadLease&) = delete;
    unsigned Taken() const { return taken_; }
    // One thread less is held: one that ended early gives its place back.
    void GiveOne()
    {
        if (taken_ > 0) {
            --taken_;
            budget_.Give(1);
        }
    }

private:
    ThreadBudget& budget_;
    unsigned taken_;
};
