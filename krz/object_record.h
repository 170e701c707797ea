#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Name of the entry that marks damaged data at the end of a catalogue.
inline constexpr const char* kInvalidStuff = "(Invalid Stuff)";

// One catalogue entry of a .KRZ file, held in 24 bytes: the name's bytes
// inline and the type as its code, whose name the static table of type
// names gives. A catalogue of 65,537 entries then takes 1.5 MB.
class ObjectRecord {
public:
    ObjectRecord() = default;
    // An object as the walk met it: its displayed number, type code,
    // ObjectSize (1 to 32767) and up to 17 name bytes.
    ObjectRecord(std::int16_t number, std::uint8_t type, std::int16_t length, std::string_view name)
        : number_(number), length_(length), type_(type),
          nameLength_(static_cast<std::uint8_t>(std::min(name.size(), sizeof name_)))
    {
        std::copy_n(name.data(), nameLength_, name_);
    }
    // The entry that marks damaged data: "(Invalid Stuff)", number 0, no type, length 0.
    static ObjectRecord InvalidStuff()
    {
        ObjectRecord entry(0, 0, 0, kInvalidStuff);
        entry.invalid_ = true;
        return entry;
    }

    std::int16_t Number() const { return number_; }
    std::int32_t Length() const { return length_; }
    std::string_view Name() const { return {name_, nameLength_}; }
    // The type code; meaningless for the invalid-data entry, which has no type.
    std::uint8_t Type() const { return type_; }
    bool Invalid() const { return invalid_; }

private:
    std::int16_t number_ = 0;
    std::int16_t length_ = 0;
    std::uint8_t type_ = 0;
    std::uint8_t nameLength_ = 0;
    char name_[17] = {};
    bool invalid_ = false;
};
static_assert(sizeof(ObjectRecord) == 24);
