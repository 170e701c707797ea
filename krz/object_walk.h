#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class AreaReader;

// Layout constants of a .KRZ file.
inline constexpr std::int64_t kFileHeaderSize = 32;   // the walk starts here
inline constexpr std::int64_t kAreaEndOffset = 4;     // ObjectAreaEnd in the file header
inline constexpr std::int64_t kAreaOverhead = 36;     // header plus closing word
inline constexpr std::int64_t kObjectHeaderSize = 28; // bytes read at every walk offset
// Fields of an ObjectHeader, from the offset where the walk reads it; the
// length word is its first four bytes.
inline constexpr std::int64_t kObjectIdOffset = 4;
inline constexpr std::int64_t kObjectSizeOffset = 6;
inline constexpr std::int64_t kNameOffset = 10;
inline constexpr std::size_t kNameLength = 17;
// An ObjectId has 16 bits, so no undamaged file holds more objects than
// this; a walk that meets one more ends there, as on damaged data.
inline constexpr std::size_t kMaxObjects = 65536;

// One object as the walk meets it.
struct WalkedObject {
    std::int16_t ObjectId = 0;
    std::int16_t ObjectSize = 0;
    // The name's raw 8-bit bytes, one character per byte, held in place:
    // a walk of many objects makes no string per object.
    std::array<char, kNameLength> NameBytes{};
    std::uint8_t NameLength = 0;
    std::string_view Name() const { return {NameBytes.data(), NameLength}; }
    bool operator==(const WalkedObject&) const = default;
};

struct ObjectWalk {
    bool FarmFile = false;             // single-block layout
    std::vector<WalkedObject> Objects; // in file order
    bool Damaged = false;              // the walk ended on damaged data
    bool operator==(const ObjectWalk&) const = default;
};

// Walks the object area of a file whose bytes `area` serves; `objectAreaEnd`
// is the header's ObjectAreaEnd. Offsets asked of `area` never decrease.
// Every step moves forward, so the walk always ends, whatever the numbers in
// the file say; it yields at most kMaxObjects objects, so a damaged area of
// objects 2 bytes apart cannot make a catalogue of millions.
//
// The walk looks at the header, the object area, and the 27 bytes after it
// that a header read just before the area's end reaches, and limits `area`
// to them. A well-formed area never needs those 27: its walk ends on the
// closing word. In a damaged one the last header's ObjectSize can lie there,
// and what it holds decides whether the catalogue ends with the invalid-data
// entry, so they are read as they are. Sample data beyond them never is.
ObjectWalk WalkObjectArea(AreaReader& area, std::int32_t objectAreaEnd);
// The same into `walk`, whose room for objects is used again.
void WalkObjectArea(AreaReader& area, std::int32_t objectAreaEnd, ObjectWalk& walk);
