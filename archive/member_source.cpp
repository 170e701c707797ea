#include "archive/member_source.h"

#include "archive/archive_input.h"
#include "krz/object_walk.h"

#include <archive.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// How often the library may ask to try a read again before we give up.
constexpr int kRetries = 16;

// Deflate makes at most about 1,032 bytes of each byte.
constexpr std::size_t kMostExpansion = 1032;
// Compressed pieces are no smaller than this: each costs a pass through
// the library, and 4 bytes inflate to at most 4 KiB.
constexpr std::size_t kLeastPiece = 4;
// A member's first compressed piece: deflated data begins with its code
// tables, which make no bytes at all.
constexpr std::size_t kFirstPiece = 64;
// A member at most this many times as long as the bytes wanted is handed
// on whole: pieces would cost more calls than they save.
constexpr std::size_t kWholeBelow = 8;

} // namespace

MemberSource::MemberSource(struct archive* archive, bool sizeKnown, std::int64_t size, Pieces pieces)
    : archive_(archive), pieces_(pieces), sizeKnown_(sizeKnown), size_(sizeKnown ? std::max<std::int64_t>(size, 0) : 0)
{
}

std::int64_t MemberSource::Size()
{
    if (!sizeKnown_)
        ReadWholeMember();
    return size_;
}

std::size_t MemberSource::FirstRead() const { return std::size_t{kFileHeaderSize}; }

std::size_t MemberSource::Pull(std::uint8_t* out, std::size_t count)
{
    // A member not much longer than the bytes wanted is read as it comes.
    if (!pieces_.input || size_ - Position() <= static_cast<std::int64_t>(kWholeBelow * count))
        return Take(out, count);
    // Compressed data in pieces that make hardly more than the bytes
    // wanted: whatever is made beyond them is made for nothing.
    const std::size_t piece = Position() == 0 ? kFirstPiece : std::max(kLeastPiece, count / kMostExpansion);
    pieces_.input->LimitPieces(pieces_.stored ? count : piece);
    const std::size_t got = Take(out, count);
    pieces_.input->LimitPieces(0);
    return got;
}

// Up to `count` bytes of the member from the library, fewer only at its end.
std::size_t MemberSource::Take(std::uint8_t* out, std::size_t count)
{
    std::size_t got = 0;
    int retries = 0;
    while (got < count && !ended_) {
        const la_ssize_t n = archive_read_data(archive_, out + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            retries = 0;
        } else if (n == 0) {
            ended_ = true;
        } else if (n == ARCHIVE_RETRY && ++retries < kRetries) {
            continue;
        } else {
            if (pieces_.input)
                pieces_.input->LimitPieces(0);
            const char* reason = archive_error_string(archive_);
            failure_ = reason ? reason : "the member cannot be read";
            fatal_ = n == ARCHIVE_FATAL;
            throw std::system_error(EIO, std::generic_category(), failure_);
        }
    }
    return got;
}

void MemberSource::ReadWholeMember()
{
    sizeKnown_ = true; // from here on reads are served from head_
    headOnly_ = true;
    std::array<std::uint8_t, 16384> scratch;
    std::int64_t size = 0;
    while (!ended_) {
        const auto got = Take(scratch.data(), scratch.size()); // all of it: pieces would only slow it down
        const auto keep = std::min<std::int64_t>(static_cast<std::int64_t>(got), kHeadLimit - std::ssize(head_));
        head_.insert(head_.end(), scratch.data(), scratch.data() + std::max<std::int64_t>(keep, 0));
        size += static_cast<std::int64_t>(got);
    }
    size_ = size;
}

std::size_t MemberSource::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    if (!sizeKnown_)
        ReadWholeMember();
    if (offset < 0)
        throw std::system_error(EINVAL, std::generic_category(), "negative offset");
    if (headOnly_) {
        if (offset >= size_)
            return 0;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
        if (static_cast<std::int64_t>(n) > std::ssize(head_) - offset) {
            failure_ = "object area beyond the first 4 MiB of a member whose size is not stored";
            throw std::system_error(EFBIG, std::generic_category(), failure_);
        }
        std::memcpy(out, head_.data() + offset, n);
        return n;
    }
    return ForwardSource::ReadAt(offset, out, count);
}
