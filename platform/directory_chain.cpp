#include "platform/directory_chain.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace {

// A subdirectory is never a link here (a walk refuses those): O_NOFOLLOW
// keeps a link swapped in meanwhile from leading the walk elsewhere.
constexpr int kSubdirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

int DirectoryChain::Enter(const std::string& name)
{
    if (const int error = Reopen(levels_.size() - 1))
        return error;
    const int fd = ::openat(levels_.back().dir->Fd(), name.c_str(), kSubdirectoryFlags);
    if (fd < 0)
        return errno;
    levels_.push_back({name, std::make_shared<DirectoryHandle>(fd)});
    Opened(0);
    return 0;
}

void DirectoryChain::Leave()
{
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
        const int fd = ::openat(levels_[i - 1].dir->Fd(), levels_[i].name.c_str(), kSubdirectoryFlags);
        if (fd < 0)
            return errno;
        levels_[i].dir = std::make_shared<DirectoryHandle>(fd);
        firstOpen_ = std::min(firstOpen_, i);
        Opened(i);
    }
    return 0;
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
