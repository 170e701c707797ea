#pragma once

#include "platform/directory_handle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The directories from a root down to the one a walk is in, each opened
// relative to its parent, so that no path is looked up from the root again
// however deep the walk goes. At most `budget` levels stay open (a handle
// given out may keep its directory open longer); a level closed for the
// budget is opened again from its nearest open ancestor, together with the
// levels between, when it is needed. The root is never closed.
class DirectoryChain {
public:
    explicit DirectoryChain(std::size_t budget = 64);

    // Starts the chain at `root`, opened by its path. Returns an errno value,
    // 0 on success.
    int OpenRoot(const std::string& root);
    // Opens `name` in the deepest level's directory as a new deepest level;
    // `device` and `inode` are what the caller found it to be (0 when not
    // known): another directory put at its name meanwhile is not entered
    // (ENOENT), neither then nor when the level is opened again. A link is
    // not followed. Returns an errno value, 0 on success (the chain is
    // unchanged on failure).
    int Enter(const std::string& name, std::uint64_t device = 0, std::uint64_t inode = 0);
    // Closes the deepest level. Its parent, when closed for the budget and
    // `parentNeeded`, is opened again through "..", from the level being
    // left: one step up instead of every level down from the nearest open
    // ancestor. (A directory moved meanwhile is not where its ".." leads; it
    // is then opened by name when it is needed.)
    void Leave(bool parentNeeded = true);

    // The deepest level's directory, opened again when it was closed for the
    // budget; null with `error` set when that fails.
    std::shared_ptr<const DirectoryHandle> Deepest(int& error);
    std::size_t Depth() const { return levels_.size(); }

private:
    struct Level {
        std::string name; // below the parent; empty for the root
        std::shared_ptr<DirectoryHandle> dir; // null once closed for the budget
        std::uint64_t device = 0; // as the caller found it, for knowing it again
        std::uint64_t inode = 0;
    };

    int Reopen(std::size_t at);
    void ReopenFromBelow(std::size_t at);
    void Opened(std::size_t keep);
    void Close(Level& level);

    std::size_t budget_;
    std::vector<Level> levels_;
    std::size_t open_ = 0;
    std::size_t firstOpen_ = 1; // no open level other than the root lies above it
};
