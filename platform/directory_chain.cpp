#include "platform/directory_chain.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A subdirectory is never a link here (a walk refuses those): O_NOFOLLOW
// keeps a link swapped in meanwhile from leading the walk elsewhere.
constexpr int kSubdirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens `name` below `parent`; when its identity is known, only if it is
// still that directory (another may have been put at its name). Returns the
// descriptor, or -errno: ENOENT for another directory.
int OpenLevel(int parent, const std::string& name, std::uint64_t device, std::uint64_t inode)
{
    const int fd = ::openat(parent, name.c_str(), kSubdirectoryFlags);
    if (fd < 0)
        return -errno;
    if (device == 0 && inode == 0)
        return fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != device ||
        static_cast<std::uint64_t>(info.st_ino) != inode) {
        ::close(fd);
        return -ENOENT;
    }
    return fd;
}

} // namespace

DirectoryChain::DirectoryChain(std::size_t budget) : budget_(std::max<std::size_t>(budget, 2)) {}

int DirectoryChain::OpenRoot(const std::string& root)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    levels_.clear();
    open_ = 0;
    firstOpen_ = 1;
    levels_.push_back({{}, std::make_shared<DirectoryHandle>(fd)});
    ++open_;
    return 0;
}

int DirectoryChain::Enter(const std::string& name, std::uint64_t device, std::uint64_t inode)
{
    if (const int error = Reopen(levels_.size() - 1))
        return error;
    const int fd = OpenLevel(levels_.back().dir->Fd(), name, device, inode);
    if (fd < 0)
        return -fd;
    levels_.push_back({name, std::make_shared<DirectoryHandle>(fd), device, inode});
    Opened(0);
    return 0;
}

void DirectoryChain::Leave(bool parentNeeded)
{
    if (parentNeeded && levels_.size() >= 2 && !levels_[levels_.size() - 2].dir && levels_.back().dir)
        ReopenFromBelow(levels_.size() - 2);
    Close(levels_.back());
    levels_.pop_back();
    firstOpen_ = std::min(firstOpen_, std::max<std::size_t>(levels_.size(), 1));
}

std::shared_ptr<const DirectoryHandle> DirectoryChain::Deepest(int& error)
{
    error = Reopen(levels_.size() - 1);
    return error ? nullptr : levels_.back().dir;
}

// Makes level `at` open again, opening each closed level between it and its
// nearest open ancestor.
int DirectoryChain::Reopen(std::size_t at)
{
    if (levels_[at].dir)
        return 0;
    std::size_t open = at;
    while (!levels_[open].dir)
        --open;
    for (std::size_t i = open + 1; i <= at; ++i) {
        const int fd = OpenLevel(levels_[i - 1].dir->Fd(), levels_[i].name, levels_[i].device, levels_[i].inode);
        if (fd < 0)
            return -fd;
        levels_[i].dir = std::make_shared<DirectoryHandle>(fd);
        firstOpen_ = std::min(firstOpen_, i);
        Opened(i);
    }
    return 0;
}

// Opens level `at` through the ".." of the open level below it, when that
// leads to the directory the level was.
void DirectoryChain::ReopenFromBelow(std::size_t at)
{
    const Level& level = levels_[at];
    if (level.device == 0 && level.inode == 0)
        return;
    const int fd = ::openat(levels_[at + 1].dir->Fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    auto dir = std::make_shared<DirectoryHandle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != level.device ||
        static_cast<std::uint64_t>(info.st_ino) != level.inode)
        return;
    levels_[at].dir = std::move(dir);
    firstOpen_ = std::min(firstOpen_, at);
    Opened(at);
}

// Counts a newly opened level and closes the shallowest ones (other than the
// root, `keep` and the deepest) beyond the budget: the deepest are needed soonest.
void DirectoryChain::Opened(std::size_t keep)
{
    ++open_;
    while (open_ > budget_ && firstOpen_ < levels_.size()) {
        Level& level = levels_[firstOpen_];
        if (level.dir && firstOpen_ != keep && firstOpen_ + 1 != levels_.size())
            Close(level);
        else if (!level.dir)
            ++firstOpen_;
        else
            break;
    }
}

void DirectoryChain::Close(Level& level)
{
    if (level.dir) {
        level.dir.reset();
        --open_;
    }
}
