#pragma once

#include <mutex>
#include <thread>

namespace sweep {

// A mutex that is tried a few times before a thread sleeps on it: the
// sweep holds its lock for a microsecond or two at a time, far less than
// putting a thread to sleep and waking it costs. (With two cores or fewer a
// thread that tries takes the core from the one that holds it: it sleeps at once.)
class SpinningMutex {
public:
    void lock()
    {
        if (kSpins > 0)
            for (int i = 0; i < kSpins; ++i) {
                if (mutex_.try_lock())
                    return;
                Relax();
            }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static void Relax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    static inline const int kSpins = std::thread::hardware_concurrency() > 2 ? 200 : 0;
    std::mutex mutex_;
};

} // namespace sweep
