#include "cli/memory_reserve.h"

#include <cstring>
#include <new>

MemoryReserve::MemoryReserve(std::size_t bytes) : bytes_(bytes) { Renew(); }

void MemoryReserve::Release()
{
    const std::lock_guard lock(mutex_);
    held_.reset();
}

void MemoryReserve::Renew()
{
    const std::lock_guard lock(mutex_);
    if (held_)
        return;
    held_.reset(new (std::nothrow) char[bytes_]);
    if (held_)
        std::memset(held_.get(), 0, bytes_); // pages of its own, not only an address range
}
