#pragma once

#include "archive/archive_tree.h"
#include "archive/disk_image.h"
#include "archive/load_pool.h"
#include "platform/thread_budget.h"

#include <functional>
#include <memory>

// The .KRZ files of a disk image's tree, loaded on several threads while
// the tree is still being walked: the walk hands over each member's place
// in the tree with its address as it lists the member's directory, helper
// threads (each with a handle of its own, as DiskImage asks) load them in
// the order given, and the walking thread joins in once the walk is done.

// Opens another handle on the same image; throws as DiskImage's
// constructors do.
using DiskImageOpener = std::function<std::unique_ptr<DiskImage>()>;

class MemberLoader {
public:
    // Loads through `image` on the calling thread, and on helpers through
    // handles from `reopen`, each started once enough loads wait for it on
    // a thread that `budget` lends.
    MemberLoader(DiskImage& image, DiskImageOpener reopen, ThreadBudget& budget);

    // `member` (its name and path set) gets the file at `address`, or the
    // reason it cannot be read as its error. The member must stay where it
    // is until Finish() returns; the container holding it may move.
    void Add(const DiskImageAddress& address, ArchiveMember* member) { pool_.Add({address, member}); }

    // Loads what is left, also on this thread, and waits for the helpers.
    void Finish() { pool_.Finish(); }

private:
    struct Load {
        DiskImageAddress address;
        ArchiveMember* member;
    };
    static void Run(DiskImage& handle, const Load& load);

    LoadPool<Load> pool_;
};
