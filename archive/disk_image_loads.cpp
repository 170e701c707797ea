#include "archive/disk_image_loads.h"

namespace {

// Loads a thread takes at a time: neighbours in the walk, so that each
// handle reads the directory blocks and FAT of its own stretch into its
// cache, not every handle those of the whole image. A helper is worth its
// start and its handle once two chunks wait. Each handle's block cache
// (up to 2 MiB) is memory the system hands out page by page, and more
// threads doing so at once wait on each other, the walk with them: past
// six the sweep of an image of 5,000 files takes longer, not shorter.
constexpr std::size_t kChunk = 32;
constexpr std::size_t kPerHelper = 64;
constexpr std::size_t kMostHelpers = 6;

} // namespace

MemberLoader::MemberLoader(DiskImage& image, DiskImageOpener reopen, ThreadBudget& budget)
    : pool_([&image](const Load& load) { Run(image, load); },
            reopen ? LoadPool<Load>::WorkerMaker([reopen] {
                std::shared_ptr<DiskImage> own = reopen();
                return [own](const Load& load) { Run(*own, load); };
            })
                   : nullptr,
            budget, {kChunk, kPerHelper, kMostHelpers})
{
}

// Each member is taken by one thread, which alone writes it.
void MemberLoader::Run(DiskImage& handle, const Load& load)
{
    ArchiveMember& member = *load.member;
    try {
        member.file = handle.Load(load.address, member.path);
    } catch (const std::exception& e) {
        member.file = KRZFile();
        member.failure = FailureOf(e); // an I/O error's message without the image's path
    }
}
