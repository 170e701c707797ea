#pragma once

#include "platform/directory_walk.h"

#include <cstddef>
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
    // Opens `name` in the deepest level's directory as a new deepest level.
    // A link is not followed. Returns an errno value, 0 on success (the
    // chain is unchanged on failure).
    int Enter(const std::string& name);
    // Closes the deepest level.
    void Leave();

    // The deepest level's directory, opened again when it was closed for the
    // budget; null with `error` set when that fails.
    std::shared_ptr<const DirectoryHandle> Deepest(int& error);
    std::size_t Depth() const { return levels_.size(); }

private:
    struct Level {
        std::string name; // below the parent; empty for the root
        std::shared_ptr<DirectoryHandle> dir; // null once closed for the budget
    };

    int Reopen(std::size_t at);
    void Opened(std::size_t keep);
    void Close(Level& level);

    std::size_t budget_;
    std::vector<Level> levels_;
    std::size_t open_ = 0;
    std::size_t firstOpen_ = 1; // no open level other than the root lies above it
};
