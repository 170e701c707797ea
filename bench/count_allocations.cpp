// A count of the heap allocations a program makes, preloaded into it:
//   LD_PRELOAD=build/bench/libcount_allocations.so KRZ_ALLOCATIONS=FILE program ...
// writes the number of calls of malloc, calloc, realloc, the aligned forms
// and operator new (which an allocator linked in may replace too) into FILE
// when the program ends.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace {

std::atomic<unsigned long> calls{0};

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// dlsym itself may allocate before the real calloc is known: a little room of our own.
alignas(16) char early[4096];
std::size_t earlyUsed = 0;

struct Report {
    ~Report()
    {
        if (const char* file = std::getenv("KRZ_ALLOCATIONS"))
            if (FILE* out = std::fopen(file, "w")) {
                std::fprintf(out, "%lu\n", calls.load());
                std::fclose(out);
            }
    }
} report;

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    static auto real = Next<void* (*)(std::size_t)>("malloc");
    calls.fetch_add(1, std::memory_order_relaxed);
    return real(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    static void* (*real)(std::size_t, std::size_t) = nullptr;
    static bool looking = false;
    if (!real) {
        if (looking) { // dlsym's own call
            void* room = early + earlyUsed;
            earlyUsed += (count * size + 15) / 16 * 16;
            return room;
        }
        looking = true;
        real = Next<void* (*)(std::size_t, std::size_t)>("calloc");
        looking = false;
    }
    calls.fetch_add(1, std::memory_order_relaxed);
    return real(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    static auto real = Next<void* (*)(void*, std::size_t)>("realloc");
    calls.fetch_add(1, std::memory_order_relaxed);
    return real(pointer, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    static auto real = Next<int (*)(void**, std::size_t, std::size_t)>("posix_memalign");
    calls.fetch_add(1, std::memory_order_relaxed);
    return real(out, alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    static auto real = Next<void* (*)(std::size_t, std::size_t)>("aligned_alloc");
    calls.fetch_add(1, std::memory_order_relaxed);
    return real(alignment, size);
}

void free(void* pointer)
{
    static auto real = Next<void (*)(void*)>("free");
    if (pointer >= static_cast<void*>(early) && pointer < static_cast<void*>(early + sizeof early))
        return;
    real(pointer);
}

} // extern "C"

// operator new, counted whoever defines it (the C++ library, or an allocator).
namespace {
template <typename... Arguments>
void* CountedNew(const char* symbol, Arguments... arguments)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    using Real = void* (*)(Arguments...);
    return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, symbol))(arguments...);
}
} // namespace

void* operator new(std::size_t size) { return CountedNew("_Znwm", size); }
void* operator new[](std::size_t size) { return CountedNew("_Znam", size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return CountedNew("_ZnwmSt11align_val_t", size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept
{
    return CountedNew<std::size_t, const std::nothrow_t*>("_ZnwmRKSt9nothrow_t", size, &tag);
}
