/*
 * Serves reads at given offsets from data that can only be pulled forward. ReadAt answers from the
 * kept tail, skips ahead through Discard, or pulls new bytes. Whatever is pulled advances
 * position_ and passes through Remember, so that tail_ always ends exactly at position_.
 */
#include "archive/forward_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

void ForwardSource::Remember(const std::uint8_t* data, std::size_t count)
{
    if (count >= kKeep) {
        tail_.assign(data + (count - kKeep), data + count);
        return;
    }
    tail_.insert(tail_.end(), data, data + count);
    if (tail_.size() > kKeep)
        tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(tail_.size() - kKeep));
}

void ForwardSource::Discard(std::int64_t count)
{
    std::array<std::uint8_t, 16384> scratch;
    while (count > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, scratch.size()));
        const auto got = Pull(scratch.data(), want);
        position_ += static_cast<std::int64_t>(got);
        Remember(scratch.data(), got);
        if (got == 0)
            return;
        count -= static_cast<std::int64_t>(got);
    }
}

std::size_t ForwardSource::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    if (offset < 0)
        throw std::system_error(EINVAL, std::generic_category(), "negative offset");
    // The offset of the tail's first byte. At position 10,000 with 4,096 bytes kept it is 5,904: a
    // read at 5,900 throws, while 2,000 bytes at 9,000 are half copied and half pulled.
    const std::int64_t kept = position_ - std::ssize(tail_);
    if (offset < kept)
        throw std::system_error(ESPIPE, std::generic_category(), "read before the kept bytes of a member");
    std::size_t done = 0;
    if (offset < position_) {
        done = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), position_ - offset));
        std::memcpy(out, tail_.data() + (offset - kept), done);
    } else {
        Discard(offset - position_);
    }
    // Discard stops early when the data ends. The position then falls short of `offset`, and the
    // read gives 0 bytes.
    if (done < count && offset + static_cast<std::int64_t>(done) == position_) {
        const auto got = Pull(out + done, count - done);
        position_ += static_cast<std::int64_t>(got);
        Remember(out + done, got);
        done += got;
    }
    return done;
}
