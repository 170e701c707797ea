#include "windows/toolkit/toolkit_threads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Threads of this process, as the system counts them.
int ThreadCount()
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// How many more threads can be made now, up to `wanted`: made, and ended
// again once the system no longer counts them.
int ThreadsThatCanBeMade(int wanted)
{
    const int before = ThreadCount();
    std::latch go(1);
    std::vector<std::thread> made;
    for (int i = 0; i < wanted; ++i) {
        try {
            made.emplace_back([&go] { go.wait(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    go.count_down();
    for (std::thread& thread : made)
        thread.join();
    // A joined thread still counts for a moment, until the system has
    // released it; the pool's threads need those places.
    for (int wait = 0; wait < 200 && ThreadCount() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<int>(made.size());
}

bool ThreadsLimited()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

} // namespace

bool KeepToolkitThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int wanted = pool->maxThreadCount();
    const int possible = ThreadsThatCanBeMade(wanted);
    if (possible == 0)
        return false;
    if (possible == wanted && !ThreadsLimited())
        return true; // threads to spare: the pool makes and ends its own as it likes
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(possible);
    // Each task waits until all have started, so each gets a thread of its own.
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < possible; ++i)
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
    // Should another process of the user have taken a place meanwhile, the
    // pool has fewer threads, and that much less to paint with.
    started->tryAcquire(possible, 2000);
    go->release(possible);
    return true;
}
