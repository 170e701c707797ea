#pragma once

#include "krz/byte_source.h"
#include "krz/object_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The names of object files, letter case ignored.
inline constexpr std::string_view kObjectFilePattern = "*.KRZ";

// One K2000 object file's totals and catalogue. The public fields are set
// only by Load; entries are read through the 1-based accessors.
//
// The three size totals are 64-bit: the format's totals are 32-bit, and a
// file of 2 GiB or more (or a corrupt ObjectAreaEnd near the 32-bit limits)
// would otherwise give wrapped, meaningless sizes. For every file below
// 2 GiB the values are exactly the 32-bit ones.
class KRZFile {
public:
    std::string FileName;
    bool Valid = false;
    bool FarmFile = false;
    std::int64_t SizeOfFile = 0;
    std::int64_t SizeOfObjects = 0;
    std::int64_t SizeOfSamples = 0;
    std::int32_t OBJCount = 0;

    // Entry i, 1 <= i <= OBJCount; other indexes throw std::out_of_range.
    // The name is made from the entry's bytes, the type name taken from the
    // table of type names.
    std::string Name(int i) const;
    std::string_view NameView(int i) const; // the same, without a copy
    std::int16_t number(int i) const;
    std::int32_t Length(int i) const;
    const std::string& TypeName(int i) const;
    // Whether the walk met damaged data: the catalogue then ends with the
    // "(Invalid Stuff)" entry.
    bool Damaged() const { return !catalogue_.empty() && catalogue_.back().Invalid(); }

    // Reads the file named InName: its header and object area (and the few
    // bytes after the area a last header may reach), in one read in the
    // usual case, never its sample data. A file that is not a K2000 file
    // leaves Valid false. A file that cannot be opened or read, or is not a
    // regular file, throws std::system_error naming the path; the fields then
    // describe no file. Never waits on a FIFO or device.
    void Load(const std::string& InName);

    // The same, from any source of a file's bytes (a file on disk, bytes in
    // memory, a member of an archive read forward only). `source` gives the
    // file's real length; a load holds at most about 1 MiB of it, however
    // large an object area the header claims.
    void Load(const std::string& InName, ByteSource& source);

    // Load from memory: `bytes` are the file's leading bytes (any number of
    // them; missing bytes read as zeros) and `fileSize` its real length.
    // Tests and the fuzzer enter here.
    void LoadFromBytes(const std::string& InName, std::span<const std::uint8_t> bytes, std::int64_t fileSize);

    // ObjectId -> type code and number.
    static void ExtractTypeID(std::int16_t In16, std::int16_t& OBJType, std::int16_t& OBJNumber);
    // Type code -> type name; OBJNumber becomes the displayed number.
    static void KRZConvert(std::int16_t Descriptor, std::int16_t& OBJNumber, std::string& KRZType);
    static std::int16_t Convert48(std::int16_t number);
    static std::int16_t Convert96(std::int16_t number);
    // The name KRZConvert gives a type code and the entry's displayed number
    // (which for code 100 tells "Master Table" from "Macro"), from a table
    // made once.
    static const std::string& TypeNameOf(std::uint8_t code, std::int16_t number);

private:
    const ObjectRecord& Entry(int i) const;
    void Reset(const std::string& InName);
    void Read(ByteSource& source);

    std::vector<ObjectRecord> catalogue_;
};
