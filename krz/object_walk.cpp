#include "krz/object_walk.h"

#include "krz/area_reader.h"
#include "krz/byte_order.h"

#include <algorithm>
#include <array>

namespace {

// The block length word at `offset`, negated. 64-bit, so that negating the
// most negative stored value cannot overflow.
std::int64_t NegatedLengthAt(AreaReader& area, std::int64_t offset)
{
    return -std::int64_t{ReadBig32(area.At<4>(offset).data())};
}

// The object the header at a walk's offset describes.
WalkedObject ObjectOf(const std::array<std::uint8_t, kObjectHeaderSize>& header, std::int16_t size)
{
    WalkedObject object;
    object.ObjectId = ReadBig16(header.data() + kObjectIdOffset);
    object.ObjectSize = size;
    const auto* first = header.data() + kNameOffset;
    const auto* end = std::find(first, first + kNameLength, std::uint8_t{0});
    std::copy(first, end, object.NameBytes.begin());
    object.NameLength = static_cast<std::uint8_t>(end - first);
    return object;
}

} // namespace

ObjectWalk WalkObjectArea(AreaReader& area, std::int32_t objectAreaEnd)
{
    ObjectWalk walk;
    WalkObjectArea(area, objectAreaEnd, walk);
    return walk;
}

void WalkObjectArea(AreaReader& area, std::int32_t objectAreaEnd, ObjectWalk& walk)
{
    walk.Objects.clear();
    walk.FarmFile = false;
    walk.Damaged = false;
    walk.Objects.reserve(16); // a usual file's objects, in one allocation
    // All offsets are 64-bit, so a corrupt length can never wrap around.
    const std::int64_t end = objectAreaEnd;
    area.LimitTo(std::max<std::int64_t>(kFileHeaderSize, end + kObjectHeaderSize - 1));
    const std::int64_t sizeOfObjects = end - kAreaOverhead;

    const std::int64_t probe = NegatedLengthAt(area, kFileHeaderSize);
    walk.FarmFile = probe > 0 && probe == sizeOfObjects;

    std::int64_t offset = kFileHeaderSize;
    for (;;) {
        const std::int64_t blockLength = NegatedLengthAt(area, offset);
        // The block-per-object walk compares the offset with SizeOfObjects,
        // a length, not with the area's end: a block that starts in the
        // area's last 36 bytes is not walked. That is how catalogues of these
        // files have always been made, so the bound stays as it is; a
        // well-formed area ends before it, on its closing word.
        const bool goOn = walk.FarmFile ? offset < end : (blockLength > 0 && offset < sizeOfObjects);
        if (!goOn)
            return;

        const auto header = area.At<kObjectHeaderSize>(offset);
        const std::int16_t size = ReadBig16(header.data() + kObjectSizeOffset);
        const std::int64_t next = offset + (walk.FarmFile ? std::int64_t{size} : blockLength);
        // A zero size ends the walk silently before any step is taken, even
        // when the block's length would carry the offset out of the 32-bit
        // range: a zero is what the closing word reads as, so it is the
        // area's end, not damage. Any step that is taken and leaves the
        // 32-bit range lands past E - 1 (E is at most 2^31 - 1), so it is
        // reported as damage below.
        //
        // The end bound is E - 1, one byte short of the area's end: the next
        // header would start on the area's last byte or beyond, so the object
        // or block overran the area. Catalogues of damaged files (whether
        // one more object is listed or "(Invalid Stuff)" is) depend on this
        // exact bound, so it must not be moved to E.
        if (size <= 0 || next >= end - 1) {
            walk.Damaged = size != 0;
            return;
        }
        if (walk.Objects.size() == kMaxObjects) {
            walk.Damaged = true;
            return;
        }
        walk.Objects.push_back(ObjectOf(header, size));
        offset = next;
    }
}
