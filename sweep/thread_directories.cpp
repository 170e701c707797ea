#include "sweep/thread_directories.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sweep {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens `below` (one or more names) relative to `from` without following
// any symbolic link on the way, in one system call where the kernel has it.
int OpenNoLinks(int from, const char* below)
{
    open_how how{};
    how.flags = kDirectoryFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        const long fd = ::syscall(SYS_openat2, from, below, &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == EAGAIN || errno == EINTR)
            continue; // a rename elsewhere raced the lookup
        return -errno;
    }
}

// The same, one name at a time, where the kernel has no openat2.
int OpenStepByStep(int from, const std::string& below)
{
    int dir = from;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = below.find('/', start);
        const std::string name = below.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const int fd = ::openat(dir, name.c_str(), kDirectoryFlags | O_NOFOLLOW);
        const int error = errno;
        if (dir != from)
            ::close(dir);
        if (fd < 0)
            return -error;
        if (end == std::string::npos)
            return fd;
        dir = fd;
        start = end + 1;
    }
}

bool HasOpenat2()
{
    static const bool has = [] {
        open_how how{};
        how.flags = kDirectoryFlags;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (fd >= 0)
            ::close(static_cast<int>(fd));
        return fd >= 0 || errno != ENOSYS;
    }();
    return has;
}

} // namespace

ThreadDirectories::ThreadDirectories(int rootFd, std::size_t keep, unsigned thread)
    : rootFd_(rootFd), keep_(std::max<std::size_t>(keep, 1)), thread_(thread)
{
}

ThreadDirectories::~ThreadDirectories()
{
    for (const Held& held : held_)
        ::close(held.fd);
}

bool ThreadDirectories::TakeOwnTable(const std::vector<int>& keep)
{
#if defined(__SANITIZE_THREAD__)
    (void)keep;
    return false; // the race detector keeps one table of descriptors for the process
#else
    if (::unshare(CLONE_FILES) != 0)
        return false;
    // What the program had open when the sweep began (its output, a log)
    // stays usable on this thread; the rest of the copy goes.
    unsigned from = 0;
    for (const int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < from)
            continue;
        if (static_cast<unsigned>(fd) > from)
            ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
    return true;
#endif
}

bool ThreadDirectories::Holds(std::uint64_t id) const
{
    return id == 0 || std::any_of(held_.begin(), held_.end(), [id](const Held& held) { return held.id == id; });
}

int ThreadDirectories::Fd(std::uint64_t id)
{
    if (id == 0)
        return rootFd_;
    for (Held& held : held_)
        if (held.id == id) {
            held.used = ++clock_;
            return held.fd;
        }
    return -1;
}

int ThreadDirectories::Open(const OpenPlan& plan)
{
    const int from = Fd(plan.from);
    if (from < 0)
        return -EBADF;
    int fd = OpenBelow(from, plan.below);
    if (fd == -EMFILE || fd == -ENFILE) {
        // Other parts of the program hold many: let go of ours and try once more.
        for (const Held& held : held_)
            if (held.id != plan.from)
                ::close(held.fd);
        std::erase_if(held_, [&](const Held& held) { return held.id != plan.from; });
        fd = OpenBelow(Fd(plan.from), plan.below);
    }
    struct stat info {};
    if (fd >= 0 && (plan.device != 0 || plan.inode != 0) &&
        (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != plan.device ||
         static_cast<std::uint64_t>(info.st_ino) != plan.inode)) {
        ::close(fd);
        return -ENOENT;
    }
    if (fd >= 0)
        Hold(plan.target, fd);
    return fd;
}

int ThreadDirectories::OpenBelow(int from, const std::string& below)
{
    if (!HasOpenat2() || below.find('/') == std::string::npos)
        return OpenStepByStep(from, below);
    // A lookup takes at most PATH_MAX bytes: a longer path goes in pieces.
    if (below.size() < PATH_MAX)
        return OpenNoLinks(from, below.c_str());
    int dir = from;
    std::size_t start = 0;
    while (start < below.size()) {
        std::size_t end = below.size();
        if (end - start >= PATH_MAX) {
            end = below.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start)
                end = below.find('/', start); // one name longer than a lookup: it fails by itself
        }
        const std::string piece = below.substr(start, end - start);
        const int fd = OpenNoLinks(dir, piece.c_str());
        if (dir != from)
            ::close(dir);
        if (fd < 0)
            return fd;
        dir = fd;
        start = end + 1;
    }
    return dir;
}

void ThreadDirectories::Hold(std::uint64_t id, int fd)
{
    if (held_.size() >= keep_) {
        auto oldest = std::min_element(held_.begin(), held_.end(),
                                       [](const Held& a, const Held& b) { return a.used < b.used; });
        ::close(oldest->fd);
        held_.erase(oldest);
    }
    held_.push_back({id, fd, ++clock_});
}

void ThreadDirectories::Forget(std::uint64_t id)
{
    const auto found = std::find_if(held_.begin(), held_.end(), [id](const Held& held) { return held.id == id; });
    if (found != held_.end()) {
        ::close(found->fd);
        held_.erase(found);
    }
}

} // namespace sweep
