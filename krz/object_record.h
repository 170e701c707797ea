#pragma once

#include <cstdint>
#include <string>

// One catalogue entry of a .KRZ file.
struct ObjectRecord {
    std::int16_t number = 0;  // displayed object number
    std::string Name;         // raw 8-bit bytes, 0 to 17 of them
    std::string TypeName;     // "Program", ..., or "[hex]" for an unnamed code
    std::int32_t Length = 0;  // ObjectSize in bytes; 0 for the invalid-data entry
};

// Name of the entry that marks damaged data at the end of a catalogue.
inline constexpr const char* kInvalidStuff = "(Invalid Stuff)";
