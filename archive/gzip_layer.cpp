/*
 * Inflates a gzip stream into blocks of plain bytes. Inflater reads the file and runs ISA-L over
 * it, carrying on from one member to the next. With a thread, Run fills a ring of blocks ahead of
 * the reader and Next hands them out in order; without one, Next calls Inflater itself. The
 * counters made_, taken_ and released_ only grow, and their remainder by kBlocks is the slot in
 * the ring.
 */
#include "archive/gzip_layer.h"

#include <isa-l/igzip_lib.h>

#include <cstring>

namespace {

constexpr std::size_t kInputBytes = 256 * 1024;

} // namespace

struct GzipLayer::Inflater {
    const ArchiveInput& input;
    inflate_state state{};
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(kInputBytes);
    std::int64_t offset = 0;  // of the next byte to read from the file
    bool inputEnded = false;
    bool memberEnded = false; // a member has ended: another may follow
    bool ended = false;       // nothing more comes
    Failure failure;

    explicit Inflater(const ArchiveInput& file) : input(file)
    {
        isal_inflate_init(&state);
        state.crc_flag = ISAL_GZIP;
    }

    // Reads on after the bytes not yet inflated, which move to the front.
    void Refill()
    {
        // Room must be left in the buffer, as a read of zero bytes is taken for the end of the
        // file. Both callers come with at most one byte left.
        const std::size_t left = state.avail_in;
        if (left > 0)
            std::memmove(in.data(), state.next_in, left);
        const std::size_t got = inputEnded ? 0 : input.ReadAt(offset, in.data() + left, in.size() - left);
        offset += static_cast<std::int64_t>(got);
        inputEnded = got == 0;
        state.next_in = in.data();
        state.avail_in = static_cast<std::uint32_t>(left + got);
    }

    // Whether another member begins where the last one ended.
    bool NextMember()
    {
        // The two marker bytes may lie on either side of a buffer's end, so a single leftover byte
        // is joined with what follows.
        if (state.avail_in < 2 && !inputEnded)
            Refill();
        if (state.avail_in < 2 || state.next_in[0] != 0x1F || state.next_in[1] != 0x8B)
            return false;
        isal_inflate_reset(&state);
        state.crc_flag = ISAL_GZIP;
        return true;
    }

    // Up to `count` plain bytes into `out`: fewer only at the end or on failure.
    std::size_t Fill(std::uint8_t* out, std::size_t count)
    {
        std::size_t made = 0;
        while (made < count && !ended) {
            // The next member is looked for only when more bytes are wanted. If a block is filled
            // just as the last member ends, the end shows up in the next call, which makes 0
            // bytes.
            if (memberEnded) {
                memberEnded = false;
                if (!NextMember()) {
                    ended = true;
                    break;
                }
            }
            if (state.avail_in == 0)
                Refill();
            state.next_out = out + made;
            state.avail_out = static_cast<std::uint32_t>(count - made);
            const int r = isal_inflate(&state);
            const std::size_t before = made;
            // Counted before the result is examined, so bytes inflated ahead of a failure still
            // reach the reader.
            made = count - state.avail_out;
            if (r < 0) {
                failure = {FailureKind::damagedArchive,
                           r == ISAL_INCORRECT_CHECKSUM ? "gzip data checksum failed" : "gzip decompression failed"};
                ended = true;
            } else if (state.block_state == ISAL_BLOCK_FINISH) {
                // Spent input alone does not mean a cut file, since ISA-L may still hold output to
                // give. Only a pass that makes nothing as well counts as truncated.
                memberEnded = true;
            } else if (state.avail_in == 0 && inputEnded && made == before) {
                failure = {FailureKind::damagedArchive, "truncated gzip input"};
                ended = true;
            }
        }
        return made;
    }
};

GzipLayer::GzipLayer(const ArchiveInput& input, bool ownThread) : inflater_(std::make_unique<Inflater>(input))
{
    for (auto& block : blocks_)
        block.resize(ownThread ? kBlockBytes : 0);
    // The first block is needed in either case: it is the one Next fills when there is no thread,
    // also when starting one failed.
    blocks_[0].resize(kBlockBytes);
    if (ownThread) {
        try {
            // Started last, when the inflater and the blocks it uses are ready.
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // no thread to be had: the reader inflates
        }
    }
}

GzipLayer::~GzipLayer()
{
    if (!thread_.joinable())
        return;
    {
        // Run looks at stopping_ only between blocks, so the join may wait for one block to be
        // finished.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void GzipLayer::Run()
{
    for (;;) {
        std::size_t next = 0;
        {
            std::unique_lock lock(mutex_);
            // Blocks count against the limit until released, including the one the reader still
            // holds. With four made and none released, the fifth would overwrite slot 0, so the
            // thread waits.
            changed_.wait(lock, [this] { return stopping_ || made_ - released_ < kBlocks; });
            if (stopping_)
                return;
            next = made_ % kBlocks;
        }
        // Inflated without the lock, so the reader can take finished blocks meanwhile. The slot is
        // this thread's alone until made_ goes up.
        const std::size_t size = inflater_->Fill(blocks_[next].data(), kBlockBytes);
        {
            const std::lock_guard lock(mutex_);
            sizes_[next] = size;
            // An empty last block is not counted, because a size of 0 from Next means the end.
            if (size > 0)
                ++made_;
            if (inflater_->ended) {
                ended_ = true;
                failure_ = inflater_->failure;
            }
        }
        changed_.notify_all();
        if (inflater_->ended)
            return;
    }
}

long GzipLayer::Next(const void** block)
{
    if (!thread_.joinable()) {
        const std::size_t size = inflater_->ended ? 0 : inflater_->Fill(blocks_[0].data(), kBlockBytes);
        if (size == 0) {
            failure_ = inflater_->failure;
            return failure_ ? -1 : 0;
        }
        *block = blocks_[0].data();
        return static_cast<long>(size);
    }
    std::unique_lock lock(mutex_);
    released_ = taken_; // the block handed out last is done with
    changed_.notify_all();
    changed_.wait(lock, [this] { return taken_ < made_ || ended_; });
    // Blocks already made are handed out before the end or a failure is told, since this holds
    // only once the reader has caught up.
    if (taken_ == made_)
        return failure_ ? -1 : 0;
    const std::size_t index = taken_++ % kBlocks;
    *block = blocks_[index].data();
    return static_cast<long>(sizes_[index]);
}

Failure GzipLayer::Failed()
{
    const std::lock_guard lock(mutex_);
    return failure_;
}
