#pragma once

#include <cstddef>
#include <vector>

// How many descriptors a sweep may hold open: the process's limit less what
// it holds already, less a few for the program's own files. A thread that
// shares the process's table of descriptors counts against it; one with a
// table of its own does not.
namespace descriptor_budget {

// Descriptors a thread of a sweep holds at most besides the directories it
// keeps: a file being loaded and an archive being read.
inline constexpr std::size_t kPerThread = 2;

// The descriptors open now, in order.
std::vector<int> OpenNow();

// What is free for the sweep when `open` are open.
std::size_t Free(std::size_t open);

// The directories a worker with a table of its own keeps: up to `most`,
// fewer when the limit leaves little beside the `copied` descriptors its
// table starts with.
std::size_t OwnTableKeeps(std::size_t copied, std::size_t most);

// The directories the caller's thread keeps, and how many workers sharing
// the process's table fit beside it, each keeping `workerKeeps`.
struct Split {
    std::size_t chain = 32;      // the levels the caller keeps open on its way down
    std::size_t callerKeeps = 8; // directories it keeps for its own work
    unsigned sharedWorkers = 0;
};
Split SplitFor(std::size_t free, std::size_t workerKeeps);

} // namespace descriptor_budget
