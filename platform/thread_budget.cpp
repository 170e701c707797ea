#include "platform/thread_budget.h"

#include <algorithm>
#include <thread>

unsigned ThreadBudget::DefaultThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 16u); }
