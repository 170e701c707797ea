#pragma once

#include <cstddef>

// While one lives, every allocation through operator new of at least
// `bytes` bytes fails with std::bad_alloc, on every thread: a test can show
// that running out of memory ends one piece of work, not the program. Link
// failing_allocations.cpp into the test, which replaces operator new.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t bytes);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
