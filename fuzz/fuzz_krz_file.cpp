// Feeds arbitrary bytes to the reader through the entry point that Load
// uses after reading, then reads every entry and builds every listing line
// of it, as the windows and the command line do.
#include "krz/krz_file.h"
#include "sweeper/listing.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KRZFile krz;
    const std::span<const std::uint8_t> bytes(data, size);
    // The real length may differ from what was read: a truncated read, or an
    // area bounded by the file. Try both the whole input and a longer file.
    for (const std::int64_t fileSize : {static_cast<std::int64_t>(size), static_cast<std::int64_t>(size) * 3 + 7}) {
        krz.LoadFromBytes("fuzz.krz", bytes, fileSize);
        if (!krz.Valid && krz.OBJCount != 0)
            __builtin_trap();
        std::size_t total = 0;
        for (int i = 1; i <= krz.OBJCount; ++i) {
            total += krz.Name(i).size() + krz.TypeName(i).size();
            if (krz.Name(i).size() > 17 || (krz.Length(i) <= 0 && krz.Name(i) != kInvalidStuff))
                __builtin_trap();
        }
        for (const auto& line : listing::DetailLines(krz, true, true))
            total += line.size();
        if (total == static_cast<std::size_t>(-1))
            __builtin_trap();
    }
    return 0;
}
