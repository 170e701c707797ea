// Feeds arbitrary bytes to the archive reader as an archive held in memory,
// then walks the tree as a sweep does and builds every listing line of every
// member found. The shown paths must all lie inside the archive.
#include "archive/archive_reader.h"
#include "archive_tree_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

constexpr std::string_view kName = "fuzz.zip";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto listing = ReadArchiveBytes(std::string(kName), std::span<const std::uint8_t>(data, size));
    if (fuzz::CheckTree(kName, listing.root) == static_cast<std::size_t>(-1))
        __builtin_trap();
    return 0;
}
