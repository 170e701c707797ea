#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Layout constants of a .KRZ file.
inline constexpr std::int64_t kFileHeaderSize = 32;   // the walk starts here
inline constexpr std::int64_t kAreaOverhead = 36;     // header plus closing word
inline constexpr std::int64_t kObjectHeaderSize = 28; // bytes read at every walk offset
inline constexpr std::int64_t kNameOffset = 10;
inline constexpr std::size_t kNameLength = 17;

// One object as the walk meets it.
struct WalkedObject {
    std::int16_t ObjectId = 0;
    std::int16_t ObjectSize = 0;
    std::string Name; // raw 8-bit bytes, one character per byte
};

struct ObjectWalk {
    bool FarmFile = false;             // single-block layout
    std::vector<WalkedObject> Objects; // in file order
    bool Damaged = false;              // the walk ended on damaged data
};

// Walks the object area of a file whose bytes from offset 0 are `file`;
// bytes past the end of `file` read as zeros. Callers pass the file's bytes
// up to ObjectAreaReach, so that sample data is never looked at. `objectAreaEnd` is the
// header's ObjectAreaEnd. Every step moves forward, so the walk always ends,
// and no read leaves `file`, whatever the numbers in it say.
ObjectWalk WalkObjectArea(std::span<const std::uint8_t> file, std::int32_t objectAreaEnd);

// Number of leading file bytes that belong to the header and the object
// area. A header read near the end of the area can reach up to 27 bytes
// past it; those bytes are sample data and read as zeros, like bytes past
// the end of the file. A well-formed area never needs them: its walk ends on
// the closing word.
std::int64_t ObjectAreaReach(std::int32_t objectAreaEnd);
