/*
 * Feeds a member's bytes from the archive's own file to KRZFile::Load, either copied from a window
 * on the file or inflated on demand. LoadLocated picks the source by `deflated`; for deflated
 * data, Pull runs inflate over a buffer that Refill tops up from the file. The zlib stream and
 * that buffer belong to the RawInflater and pass from member to member, so an inflater serves one
 * InflatedMember at a time.
 */
#include "archive/member_window.h"

#include "archive/archive_input.h"
#include "krz/object_walk.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// The first read of compressed bytes: a member's header and object area
// take a few hundred of them; then each read twice as many as the last.
constexpr std::size_t kFirstRead = 4096;
constexpr std::size_t kLargestRead = 64 * 1024;

[[noreturn]] void Fail(const char* reason) { throw std::system_error(EIO, std::generic_category(), reason); }

} // namespace

std::size_t StoredMember::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    if (offset < 0 || offset >= data_.size)
        return 0;
    // Clamped to the member's end: with a size of 10, a read of 5 at offset 8 becomes 2. So a
    // shorter count from the file below means the file itself ends early.
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), data_.size - offset));
    if (data_.offset > INT64_MAX - offset || input_.ReadAt(data_.offset + offset, out, count) < count)
        Fail("the member's data is cut short");
    return count;
}

RawInflater::RawInflater() : stream_(std::make_unique<z_stream_s>())
{
    *stream_ = {};
    // Negative window bits make zlib expect neither header nor checksum trailer.
    ready_ = inflateInit2(stream_.get(), -MAX_WBITS) == Z_OK; // raw deflate, as a zip holds it
}

RawInflater::~RawInflater()
{
    if (ready_)
        inflateEnd(stream_.get());
}

InflatedMember::InflatedMember(const ArchiveInput& input, const LocatedData& data, RawInflater& inflater)
    : input_(input), data_(data), inflater_(inflater), nextRead_(kFirstRead)
{
    // The reset keeps zlib's allocations but drops the last member's state; its unread input must
    // go too, or it would be inflated as this member's.
    if (!inflater_.ready_ || inflateReset(inflater_.stream_.get()) != Z_OK)
        throw std::bad_alloc();
    inflater_.stream_->avail_in = 0;
    inflater_.in_.clear();
}

// Every byte given is inflated: the header alone first, then the area.
std::size_t InflatedMember::FirstRead() const { return std::size_t{kFileHeaderSize}; }

// Reads on after the compressed bytes not yet inflated, which move to the front.
void InflatedMember::Refill()
{
    z_stream_s& stream = *inflater_.stream_;
    std::vector<std::uint8_t>& in = inflater_.in_;
    const std::size_t left = stream.avail_in;
    // Moved before the resize, which may reallocate and leave next_in dangling; next_in is set
    // anew below.
    if (left > 0 && stream.next_in != in.data())
        std::memmove(in.data(), stream.next_in, left);
    in.resize(left + nextRead_);
    std::size_t got = 0;
    if (data_.offset <= INT64_MAX - read_)
        got = input_.ReadAt(data_.offset + read_, in.data() + left, nextRead_);
    read_ += static_cast<std::int64_t>(got);
    // A short read is not yet the end; only one that brings nothing is.
    inputEnded_ = got == 0;
    // 4096, 8192, 16384, 32768, then 65536 from the fifth read on.
    nextRead_ = std::min(nextRead_ * 2, kLargestRead);
    stream.next_in = in.data();
    stream.avail_in = static_cast<uInt>(left + got);
}

std::size_t InflatedMember::Pull(std::uint8_t* out, std::size_t count)
{
    z_stream_s& stream = *inflater_.stream_;
    std::size_t made = 0;
    while (made < count && !ended_) {
        if (stream.avail_in == 0) {
            if (inputEnded_)
                Fail("the member's deflated data is cut short");
            Refill();
            continue;
        }
        stream.next_out = out + made;
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(count - made, UINT32_MAX));
        const uInt room = stream.avail_out;
        const uInt input = stream.avail_in;
        // Z_BUF_ERROR only means that no progress was possible, so it leads to a refill rather
        // than a failure.
        const int r = inflate(&stream, Z_NO_FLUSH);
        made += room - stream.avail_out;
        if (r == Z_STREAM_END)
            ended_ = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            Fail("the member's deflated data is damaged");
        else if (stream.avail_out == room && stream.avail_in == input) { // nothing inflated: more input is needed
            if (inputEnded_)
                Fail("the member's deflated data is cut short");
            Refill();
        }
    }
    // A stream that ends early fails only when this call comes up short.
    if (ended_ && Position() + static_cast<std::int64_t>(made) < data_.size && made < count)
        Fail("the member's deflated data ends before its size");
    return made;
}

bool LoadLocated(const ArchiveInput& input, const LocatedData& data, std::unique_ptr<RawInflater>& inflater,
                 KRZFile& file)
{
    try {
        if (data.deflated) {
            if (!inflater)
                inflater = std::make_unique<RawInflater>();
            InflatedMember source(input, data, *inflater);
            file.Load({}, source);
        } else {
            StoredMember source(input, data);
            file.Load({}, source);
        }
        return file.Valid && !file.Damaged();
    } catch (const std::exception&) {
        return false;
    }
}
