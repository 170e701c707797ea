#include "krz/object_walk.h"

#include "krz/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The n bytes at `offset`, zero-filled where they lie past the end of the
// buffer. Bounds are checked by subtraction so that no offset can overflow.
template <std::size_t N>
std::array<std::uint8_t, N> BytesAt(std::span<const std::uint8_t> file, std::int64_t offset)
{
    std::array<std::uint8_t, N> out{};
    const auto size = static_cast<std::int64_t>(file.size());
    if (offset < 0 || offset >= size)
        return out;
    const auto available = static_cast<std::size_t>(std::min<std::int64_t>(size - offset, N));
    std::memcpy(out.data(), file.data() + offset, available);
    return out;
}

// The block length word at `offset`, negated. 64-bit, so that negating the
// most negative stored value cannot overflow.
std::int64_t NegatedLengthAt(std::span<const std::uint8_t> file, std::int64_t offset)
{
    return -std::int64_t{ReadBig32(BytesAt<4>(file, offset).data())};
}

std::string NameOf(const std::array<std::uint8_t, kObjectHeaderSize>& header)
{
    const auto* first = header.data() + kNameOffset;
    const auto* end = std::find(first, first + kNameLength, std::uint8_t{0});
    return std::string(first, end);
}

} // namespace

std::int64_t ObjectAreaReach(std::int32_t objectAreaEnd)
{
    return std::max<std::int64_t>(kFileHeaderSize, objectAreaEnd);
}

ObjectWalk WalkObjectArea(std::span<const std::uint8_t> file, std::int32_t objectAreaEnd)
{
    ObjectWalk walk;
    // All offsets are 64-bit: a corrupt length can then never wrap around,
    // and any step that would leave the 32-bit range lands at or past E - 1,
    // which the end test below reports as damage.
    const std::int64_t end = objectAreaEnd;
    const std::int64_t sizeOfObjects = end - kAreaOverhead;

    const std::int64_t probe = NegatedLengthAt(file, kFileHeaderSize);
    walk.FarmFile = probe > 0 && probe == sizeOfObjects;

    std::int64_t offset = kFileHeaderSize;
    for (;;) {
        const std::int64_t blockLength = NegatedLengthAt(file, offset);
        const bool goOn = walk.FarmFile ? offset < end : (blockLength > 0 && offset < sizeOfObjects);
        if (!goOn)
            return walk;

        const auto header = BytesAt<kObjectHeaderSize>(file, offset);
        const std::int16_t size = ReadBig16(header.data() + 6);
        const std::int64_t next = offset + (walk.FarmFile ? std::int64_t{size} : blockLength);
        if (size <= 0 || next >= end - 1) {
            walk.Damaged = size != 0;
            return walk;
        }
        walk.Objects.push_back({ReadBig16(header.data() + 4), size, NameOf(header)});
        offset = next;
    }
}
