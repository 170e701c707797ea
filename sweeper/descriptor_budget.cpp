#include "sweeper/descriptor_budget.h"

#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>

namespace descriptor_budget {

namespace {

// Left to the program itself: its output, the report, a dialog's files.
constexpr std::size_t kReserve = 12;

std::size_t OpenNow()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 32; // no /proc: a guess on the safe side
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++open;
    ::closedir(dir);
    return open > 0 ? open - 1 : 0; // less the one the listing itself used
}

} // namespace

std::size_t Free()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    const std::size_t used = OpenNow() + kReserve;
    return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

Split SplitFor(std::size_t free, std::size_t workerKeeps)
{
    Split split;
    // The caller takes at most a third: it needs few for itself.
    split.chain = std::clamp<std::size_t>(free / 6, 2, 32);
    split.callerKeeps = std::clamp<std::size_t>(free / 12, 1, 8);
    const std::size_t caller = split.chain + split.callerKeeps + kPerThread;
    const std::size_t left = free > caller ? free - caller : 0;
    split.sharedWorkers = static_cast<unsigned>(std::min<std::size_t>(left / (workerKeeps + kPerThread), 256));
    return split;
}

} // namespace descriptor_budget
