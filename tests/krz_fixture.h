#pragma once

// Builds .KRZ file bytes for tests, benchmarks and the fuzzer's seed corpus:
// both layouts of the object area, and every kind of damage the reader must
// survive, each named by what it breaks.

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

struct Object {
    std::uint16_t id = 0x9001;   // ObjectId as stored
    std::int16_t size = 40;      // ObjectSize, counted from the ObjectId; at least 24
    std::string name;            // up to 17 bytes are stored
};

enum class Layout { single_block, block_per_object };

// A well-formed file: header, object area, closing word, then `sampleBytes`
// bytes of sample data.
Bytes KrzBytes(Layout layout, const std::vector<Object>& objects, std::size_t sampleBytes = 0);

// Offset of the length word of block `index` (0-based) in a
// block-per-object file made by KrzBytes from `objects`.
std::size_t BlockOffset(const std::vector<Object>& objects, std::size_t index);

void PutBig16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutBig32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// Damage applied to the three objects of ThreeObjects().
enum class Damage {
    negative_size,        // single block: the second object's size is negative
    zero_size,            // single block: the second object's size is zero
    size_past_end,        // blocks: the third block reaches past the object area
    offset_overflow,      // blocks: the second block's length leaves the 32-bit range
    positive_length_word, // blocks: the second length word is stored positive
    area_end_past_file,   // blocks: ObjectAreaEnd is 2147483647 in a small file
    area_end_negative,    // blocks: ObjectAreaEnd is the most negative 32-bit value
    truncated_area,       // blocks: the file ends inside the second block
    not_pram,             // the magic's first byte is wrong
};

inline constexpr Damage kAllDamage[] = {
    Damage::negative_size,   Damage::zero_size,          Damage::size_past_end,
    Damage::offset_overflow, Damage::positive_length_word, Damage::area_end_past_file,
    Damage::area_end_negative, Damage::truncated_area,   Damage::not_pram,
};

std::vector<Object> ThreeObjects(); // "Alpha" Program, "Beta" Keymap, "Gamma" Sample
Bytes DamagedBytes(Damage damage);
const char* DamageName(Damage damage);

// Writes `bytes` to `path`, replacing it; throws std::system_error on failure.
void WriteFile(const std::string& path, const Bytes& bytes);

} // namespace fixture
