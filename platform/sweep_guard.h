#pragma once

#include "platform/directory_entries.h"

#include <set>
#include <string>
#include <utility>

// Keeps a sweep on the drive it started on: it enters no other mounted
// volume, follows no symbolic link to a directory, and enters no directory
// twice (a bind mount can show one in two places), so it always ends.
class SweepGuard {
public:
    // Throws std::system_error when `root` cannot be examined.
    explicit SweepGuard(const std::string& root);
    // True, and remembered, when the sweep may enter this subdirectory.
    bool MayEnter(const Subdirectory& entry);

private:
    std::uint64_t device_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
};
