#include "archive/disk_image_loads.h"

#include <algorithm>
#include <system_error>

namespace {

// Loads waiting per thread before another helper is worth its start and
// its handle.
constexpr std::size_t kLoadsPerThread = 64;
// More threads gain nothing that can be measured, and each costs a handle
// with a block cache of up to 2 MiB.
constexpr std::size_t kMaxThreads = 6;
// Loads a thread takes at a time: neighbours in the walk, so that each
// handle reads the directory blocks and FAT of its own stretch into its
// cache, not every handle those of the whole image.
constexpr std::size_t kChunk = 32;

} // namespace

MemberLoader::MemberLoader(DiskImage& image, DiskImageOpener reopen, ThreadBudget& budget)
    : image_(image), reopen_(std::move(reopen)), budget_(budget), moreThreads_(reopen_ != nullptr)
{
}

MemberLoader::~MemberLoader() { Finish(); }

void MemberLoader::Add(const DiskImageAddress& address, ArchiveMember* member)
{
    std::size_t waiting = 0;
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back({address, member});
        waiting = waiting_.size();
    }
    more_.notify_one();
    if (moreThreads_ && helpers_.size() + 1 < kMaxThreads && waiting > kLoadsPerThread * (helpers_.size() + 1)) {
        if (budget_.Take(1) == 0)
            return; // asked again with the next load: another reader may have given one back
        try {
            helpers_.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            budget_.Give(1);
            moreThreads_ = false; // the loads go on with the threads there are
        }
    }
}

void MemberLoader::Finish()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    more_.notify_all();
    Work(image_);
    for (std::thread& helper : helpers_)
        helper.join();
    budget_.Give(static_cast<unsigned>(helpers_.size()));
    helpers_.clear();
}

void MemberLoader::Help()
{
    std::unique_ptr<DiskImage> own;
    try {
        own = reopen_();
    } catch (const std::exception&) {
        return; // the other threads load its share
    }
    Work(*own);
}

// Takes chunks of loads until the walk is over and none is left.
void MemberLoader::Work(DiskImage& handle)
{
    std::vector<Load> chunk;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            more_.wait(lock, [this] { return !waiting_.empty() || finished_; });
            if (waiting_.empty())
                return;
            const auto n = static_cast<std::ptrdiff_t>(std::min(kChunk, waiting_.size()));
            chunk.assign(waiting_.begin(), waiting_.begin() + n);
            waiting_.erase(waiting_.begin(), waiting_.begin() + n);
        }
        for (const Load& load : chunk)
            Run(handle, load);
    }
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
