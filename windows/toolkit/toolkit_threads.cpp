#include "windows/toolkit/toolkit_threads.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

bool busAllowed = true; // written once at start, on the main thread, before any other reads it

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
    // released it; the threads made next need those places.
    for (int wait = 0; wait < 200 && ThreadCount() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return static_cast<int>(made.size());
}

bool ThreadsLimited()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

bool BusAddressGiven()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address && *address;
}

// The platforms whose accessibility bridge talks over the session bus.
bool PlatformHasBridge()
{
    const QString platform = QGuiApplication::platformName();
    return platform.startsWith("xcb") || platform.startsWith("wayland");
}

// The pool keeps `threads` threads for good and never asks for more. Each
// task waits until all have started, so each gets a thread of its own.
void KeepPoolThreads(int threads)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(threads);
    const auto started = std::make_shared<QSemaphore>();
    const auto go = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i)
        pool->start([started, go] {
            started->release();
            go->acquire();
        });
    // Should another process of the user have taken a place meanwhile, the
    // pool has fewer threads, and that much less to paint with.
    started->tryAcquire(threads, 2000);
    go->release(threads);
}

std::string Count(int threads) { return std::to_string(threads) + (threads == 1 ? " thread" : " threads"); }

} // namespace

bool AnyThreadCanBeMade() { return ThreadsThatCanBeMade(1) > 0; }

ToolkitStart StartToolkitThreads()
{
    const bool bridge = PlatformHasBridge();
    const bool wantBus = bridge || BusAddressGiven();
    const int poolWanted = QThreadPool::globalInstance()->maxThreadCount();
    const int wanted = poolWanted + (wantBus ? 1 : 0) + 1; // the pool, the bus, a dialog's reader
    int left = ThreadsThatCanBeMade(wanted);
    ToolkitStart start;
    start.bus = wantBus;
    if (left == wanted && !ThreadsLimited()) {
        busAllowed = wantBus;
        return start; // threads to spare: each part makes and ends its own as it likes
    }
    const int possible = left;
    start.bus = false;
    if (wantBus && left >= 2) {
        QDBusConnection::sessionBus(); // makes the bus thread now, while there is a place for it
        start.bus = true;
        --left;
    }
    busAllowed = start.bus;
    if (left == 0 || (bridge && !start.bus)) {
        start.windows = false;
        start.note = possible == 0 ? "krzsweeper: no thread can be made, and the windows cannot be drawn without one"
                                   : "krzsweeper: only " + Count(possible) +
                                         " can be made; the windows need 2, one to draw with and one for the "
                                         "session bus that the accessibility bridge waits on";
        return start;
    }
    KeepPoolThreads(left >= 3 ? left - 1 : left);
    if (wantBus && !start.bus)
        start.note = "krzsweeper: only " + Count(possible) +
                     " can be made: starting without the session bus (no task bar count)";
    return start;
}

bool SessionBusAllowed() { return busAllowed && BusAddressGiven(); }
