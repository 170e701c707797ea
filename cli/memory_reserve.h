#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

// A little memory held back for the way out of a failure: when memory runs
// out, releasing it lets the error path (the message, the last flush of
// what was listed) allocate what it needs. Safe to use from any thread.
class MemoryReserve {
public:
    explicit MemoryReserve(std::size_t bytes = std::size_t{1} << 20);
    // Gives the reserve back to the system, once.
    void Release();
    // Holds a reserve again after a failure has been dealt with, if memory allows.
    void Renew();

private:
    std::size_t bytes_;
    std::mutex mutex_;
    std::unique_ptr<char[]> held_; // under mutex_
};
