#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

// How a thread of a sweep reaches a directory: from one it holds open (or
// the root), down a path of names below it.
struct OpenPlan {
    std::uint64_t target = 0; // the node to open
    std::uint64_t from = 0;   // a node this thread holds open; 0 for the root
    std::string below;        // the names from there down to the target, "a/b/c"
    // The target's identity when it was read (both 0 when not known yet):
    // another directory put at its path since is not it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The directories one thread of a sweep holds open: the sweep's root and the
// few it opened last, each known by its node's number. A directory is
// opened relative to one of them, never by a path from the file system's
// root, and through no symbolic link, so that no path length limits the
// sweep and no link leads it elsewhere.
//
// A worker thread may first take a descriptor table of its own
// (TakeOwnTable): then opening and closing its files never waits for the
// other threads' (the kernel locks a shared table for every open and close).
class ThreadDirectories {
public:
    // `rootFd` is the sweep's root, open; it stays the caller's. `thread`
    // numbers the thread within the sweep (0: the caller's).
    ThreadDirectories(int rootFd, std::size_t keep, unsigned thread);
    unsigned Thread() const { return thread_; }
    ~ThreadDirectories();
    ThreadDirectories(const ThreadDirectories&) = delete;
    ThreadDirectories& operator=(const ThreadDirectories&) = delete;

    // Gives the calling thread a descriptor table of its own, a copy of the
    // table of the thread that made it, and closes in it every copy but
    // those of `keep` (in order): the directories and files other threads
    // of the sweep held open would fill it up. False when the system refuses.
    static bool TakeOwnTable(const std::vector<int>& keep);

    // Whether node `id` is held open (0: the root always is).
    bool Holds(std::uint64_t id) const;
    // The descriptor of node `id` when held, else -1.
    int Fd(std::uint64_t id);

    // Opens the plan's target as a directory and holds it (it may be let go
    // of once `keep` others are held). Returns the descriptor, or -errno:
    // ENOENT or ENOTDIR for one gone (or another directory at its path, when
    // the plan knows its identity), ELOOP for a symbolic link.
    int Open(const OpenPlan& plan);
    // Lets go of node `id`, if held.
    void Forget(std::uint64_t id);

private:
    struct Held {
        std::uint64_t id = 0;
        int fd = -1;
        std::uint64_t used = 0;
    };
    int OpenBelow(int from, const std::string& below);
    void Hold(std::uint64_t id, int fd);

    int rootFd_;
    std::size_t keep_;
    unsigned thread_;
    std::vector<Held> held_;
    std::uint64_t clock_ = 0;
};

} // namespace sweep
