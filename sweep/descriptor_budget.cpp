#include "sweep/descriptor_budget.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>

namespace descriptor_budget {

namespace {

// Left to the program itself: its output, the report, a dialog's files.
constexpr std::size_t kReserve = 12;

std::size_t Limit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536)
        return 65536;
    return static_cast<std::size_t>(limit.rlim_cur);
}

} // namespace

std::vector<int> OpenNow()
{
    std::vector<int> open;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) { // no /proc: the first few, a guess on the safe side
        for (int fd = 0; fd < 32; ++fd)
            open.push_back(fd);
        return open;
    }
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
            open.push_back(std::atoi(entry->d_name));
    ::closedir(dir);
    std::sort(open.begin(), open.end());
    return open;
}

std::size_t Free(std::size_t open)
{
    const std::size_t used = open + kReserve;
    const std::size_t limit = Limit();
    return limit > used ? limit - used : 0;
}

std::size_t OwnTableKeeps(std::size_t copied, std::size_t most)
{
    const std::size_t limit = Limit();
    const std::size_t used = copied + kPerThread + 2; // and a little for the caller's hooks
    return std::clamp<std::size_t>(limit > used ? (limit - used) / 2 : 1, 1, most);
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
