/*
 * Builds .KRZ files in memory, whole or damaged at one chosen spot, and writes them to disk.
 * KrzBytes lays out a 32-byte header, the object area, a closing word and sample bytes, with
 * numbers stored high byte first. DamagedBytes starts from such a file made of ThreeObjects and
 * overwrites or cuts it at offsets worked out from the object sizes, so the layout in KrzBytes,
 * BlockOffset and those offsets must change together.
 */
#include "krz_fixture.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace fixture {

namespace {

constexpr std::uint8_t kHeaderJunk = 0xA5; // bytes the reader must ignore
constexpr std::uint8_t kObjectJunk = 0x5A;
constexpr std::size_t kObjectFixedPart = 24; // id, size, 2 bytes, name, 1 byte

// One object's bytes from its ObjectId, `size` bytes long.
Bytes ObjectBytes(const Object& object)
{
    // At least 24 bytes, as the fixed writes below reach index 23; the size field still stores the
    // size as given.
    const std::size_t size = std::max<std::size_t>(kObjectFixedPart, static_cast<std::size_t>(object.size));
    Bytes out(size, 0);
    PutBig16(out, 0, object.id);
    PutBig16(out, 2, static_cast<std::uint16_t>(object.size));
    out[4] = out[5] = kObjectJunk;
    // The name field is bytes 6 to 22: a longer name is cut at 17 bytes, a shorter one is followed
    // by zeros.
    std::copy_n(object.name.begin(), std::min<std::size_t>(object.name.size(), 17), out.begin() + 6);
    out[23] = 'X'; // the byte after the name field is never part of the name
    for (std::size_t i = kObjectFixedPart; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i);
    return out;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

} // namespace

// The bytes must exist already: at() throws std::out_of_range instead of growing the vector.
void PutBig16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

void PutBig32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    PutBig16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    PutBig16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

Bytes KrzBytes(Layout layout, const std::vector<Object>& objects, std::size_t sampleBytes)
{
    Bytes area;
    if (layout == Layout::single_block) {
        std::size_t total = 0;
        for (const auto& object : objects)
            total += static_cast<std::size_t>(object.size);
        // The one block's length counts its own length word: ObjectAreaEnd - 36.
        area.resize(4);
        // Lengths are stored negative: ThreeObjects has 40 + 48 + 60 = 148 bytes, and with the
        // length word -152, or 0xFFFFFF68.
        PutBig32(area, 0, static_cast<std::uint32_t>(-static_cast<std::int64_t>(total + 4)));
        for (const auto& object : objects)
            Append(area, ObjectBytes(object));
    } else {
        for (const auto& object : objects) {
            Bytes block(4);
            const Bytes body = ObjectBytes(object);
            // Here each object has its own length word: 40 bytes give -44.
            PutBig32(block, 0, static_cast<std::uint32_t>(-static_cast<std::int64_t>(body.size() + 4)));
            Append(block, body);
            Append(area, block);
        }
    }
    Bytes file(32, kHeaderJunk);
    std::copy_n("PRAM", 4, file.begin());
    // ObjectAreaEnd counts the header and the closing word, so it is also where the sample data
    // starts: 32 + 152 + 4 = 188 for ThreeObjects in a single block.
    PutBig32(file, 4, static_cast<std::uint32_t>(32 + area.size() + 4));
    Append(file, area);
    file.resize(file.size() + 4, 0); // closing word
    for (std::size_t i = 0; i < sampleBytes; ++i)
        file.push_back(static_cast<std::uint8_t>(i * 7));
    return file;
}

// With ThreeObjects the blocks start at 32, 76 and 128. An index equal to the number of objects
// gives the closing word; a larger one reads past the vector.
std::size_t BlockOffset(const std::vector<Object>& objects, std::size_t index)
{
    std::size_t offset = 32;
    for (std::size_t i = 0; i < index; ++i)
        offset += 4 + static_cast<std::size_t>(objects[i].size);
    return offset;
}

std::vector<Object> ThreeObjects()
{
    return {{0x9001, 40, "Alpha"}, {0x9401, 48, "Beta"}, {0x9801, 60, "Gamma"}};
}

Bytes DamagedBytes(Damage damage)
{
    const auto objects = ThreeObjects();
    Bytes single = KrzBytes(Layout::single_block, objects);
    Bytes blocks = KrzBytes(Layout::block_per_object, objects);
    // 36 skips the header and the block's length word, 2 the object's id: 36 + 40 + 2 = 78.
    const std::size_t secondSize = 36 + static_cast<std::size_t>(objects[0].size) + 2; // size field of object 2
    switch (damage) {
    case Damage::negative_size:
        // 0xFFFB is -5 as a signed 16-bit number.
        PutBig16(single, secondSize, 0xFFFB);
        return single;
    case Damage::zero_size:
        PutBig16(single, secondSize, 0);
        return single;
    case Damage::size_past_end:
        // The whole file's length, 196, as the length of a block that starts at 128 puts its end
        // at 324.
        PutBig32(blocks, BlockOffset(objects, 2), static_cast<std::uint32_t>(-static_cast<std::int32_t>(blocks.size())));
        return blocks;
    case Damage::offset_overflow:
        // This is -2147483648, whose negation does not fit in 32 signed bits.
        PutBig32(blocks, BlockOffset(objects, 1), 0x80000000u);
        return blocks;
    case Damage::positive_length_word:
        // 52 is the block's true length, 48 + 4; only the sign is wrong.
        PutBig32(blocks, BlockOffset(objects, 1), 52);
        return blocks;
    case Damage::area_end_past_file:
        PutBig32(blocks, 4, 0x7FFFFFFFu);
        return blocks;
    case Damage::area_end_negative:
        PutBig32(blocks, 4, 0x80000000u);
        return blocks;
    case Damage::truncated_area:
        // Leaves the length word and 20 bytes of the second object, so the file ends at 100 while
        // ObjectAreaEnd still says 196.
        blocks.resize(BlockOffset(objects, 1) + 24);
        return blocks;
    case Damage::not_pram:
        single[0] = 'p';
        return single;
    }
    return {};
}

// A new Damage value needs a case here and in DamagedBytes, or it yields "unknown" and no bytes,
// and an entry in kAllDamage.
const char* DamageName(Damage damage)
{
    switch (damage) {
    case Damage::negative_size: return "negative_size";
    case Damage::zero_size: return "zero_size";
    case Damage::size_past_end: return "size_past_end";
    case Damage::offset_overflow: return "offset_overflow";
    case Damage::positive_length_word: return "positive_length_word";
    case Damage::area_end_past_file: return "area_end_past_file";
    case Damage::area_end_negative: return "area_end_negative";
    case Damage::truncated_area: return "truncated_area";
    case Damage::not_pram: return "not_pram";
    }
    return "unknown";
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test because buffered bytes may only fail to reach the disk now; a failed
    // open or write also leaves the stream failed, so one test covers all three.
    out.close();
    if (!out)
        throw std::system_error(errno ? errno : EIO, std::generic_category(), path);
}

} // namespace fixture
