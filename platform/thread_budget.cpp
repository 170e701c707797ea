#include "platform/thread_budget.h"

#include <algorithm>
#include <sched.h>
#include <thread>

unsigned ThreadBudget::DefaultThreads()
{
    // The cores this process may run on (taskset, a container's share), not all the machine's.
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::clamp(cores, 1u, 16u);
}
