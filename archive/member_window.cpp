#include "archive/member_window.h"

#include "archive/archive_input.h"
#include "krz/object_walk.h"

#include <isa-l/igzip_lib.h>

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
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), data_.size - offset));
    if (data_.offset > INT64_MAX - offset || input_.ReadAt(data_.offset + offset, out, count) < count)
        Fail("the member's data is cut short");
    return count;
}

RawInflater::RawInflater() : state_(std::make_unique<inflate_state>()) {}
RawInflater::~RawInflater() = default;

InflatedMember::InflatedMember(const ArchiveInput& input, const LocatedData& data, RawInflater& inflater)
    : input_(input), data_(data), inflater_(inflater), nextRead_(kFirstRead)
{
    isal_inflate_init(inflater_.state_.get());
    inflater_.state_->crc_flag = ISAL_DEFLATE; // raw deflate, as a zip holds it
    inflater_.in_.clear();
}

// Every byte given is inflated: the header alone first, then the area.
std::size_t InflatedMember::FirstRead() const { return std::size_t{kFileHeaderSize}; }

// Reads on after the compressed bytes not yet inflated, which move to the front.
void InflatedMember::Refill()
{
    inflate_state& state = *inflater_.state_;
    std::vector<std::uint8_t>& in = inflater_.in_;
    const std::size_t left = state.avail_in;
    if (left > 0 && state.next_in != in.data())
        std::memmove(in.data(), state.next_in, left);
    in.resize(left + nextRead_);
    std::size_t got = 0;
    if (data_.offset <= INT64_MAX - read_)
        got = input_.ReadAt(data_.offset + read_, in.data() + left, nextRead_);
    read_ += static_cast<std::int64_t>(got);
    inputEnded_ = got == 0;
    nextRead_ = std::min(nextRead_ * 2, kLargestRead);
    state.next_in = in.data();
    state.avail_in = static_cast<std::uint32_t>(left + got);
}

std::size_t InflatedMember::Pull(std::uint8_t* out, std::size_t count)
{
    inflate_state& state = *inflater_.state_;
    std::size_t made = 0;
    while (made < count && !ended_) {
        if (state.avail_in == 0) {
            if (inputEnded_)
                Fail("the member's deflated data is cut short");
            Refill();
            continue;
        }
        state.next_out = out + made;
        state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(count - made, UINT32_MAX));
        const std::uint32_t room = state.avail_out;
        const std::uint32_t input = state.avail_in;
        if (isal_inflate(&state) < 0)
            Fail("the member's deflated data is damaged");
        made += room - state.avail_out;
        if (state.block_state == ISAL_BLOCK_FINISH)
            ended_ = true;
        else if (state.avail_out == room && state.avail_in == input) { // nothing inflated: more input is needed
            if (inputEnded_)
                Fail("the member's deflated data is cut short");
            Refill();
        }
    }
    if (ended_ && Position() + static_cast<std::int64_t>(made) < data_.size && made < count)
        Fail("the member's deflated data ends before its size");
    return made;
}
