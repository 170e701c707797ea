#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The size from which allocations fail; none fail at the maximum.
std::atomic<std::size_t> failFrom{static_cast<std::size_t>(-1)};

void* Allocate(std::size_t bytes)
{
    if (bytes >= failFrom.load(std::memory_order_relaxed))
        return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* AllocateOrThrow(std::size_t bytes)
{
    if (void* p = Allocate(bytes))
        return p;
    throw std::bad_alloc();
}

} // namespace

FailingAllocations::FailingAllocations(std::size_t bytes) { failFrom = bytes; }
FailingAllocations::~FailingAllocations() { failFrom = static_cast<std::size_t>(-1); }

// Every form that pairs with free, so that each allocation and its release
// stay one pair (the sanitizers check that).
void* operator new(std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new[](std::size_t bytes) { return AllocateOrThrow(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
