// Feeds arbitrary bytes to the archive reader as an archive held in memory,
// then walks the tree as a sweep does and builds every listing line of every
// member found. The shown paths must all lie inside the archive.
#include "archive/archive_reader.h"
#include "sweeper/listing.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

constexpr std::string_view kName = "fuzz.zip";

// No empty, "." or ".." component below the archive's own name.
bool Inside(std::string_view path)
{
    if (path.substr(0, kName.size()) != kName)
        return false;
    path.remove_prefix(kName.size());
    while (!path.empty()) {
        if (path.front() != '/')
            return false;
        path.remove_prefix(1);
        const auto component = path.substr(0, path.find('/'));
        if (component.empty() || component == "." || component == "..")
            return false;
        path.remove_prefix(component.size());
    }
    return true;
}

std::size_t Walk(const ArchiveDirectory& directory)
{
    if (!Inside(directory.path))
        __builtin_trap();
    std::size_t total = listing::DirectoryLine(directory.path).size();
    for (const auto& member : directory.files) {
        if (!Inside(member.path) || (member.error.empty() && member.file.FileName != member.path))
            __builtin_trap();
        total += listing::FileLine(member.name).size();
        if (member.error.empty())
            for (const auto& line : listing::DetailLines(member.file, true, true))
                total += line.size();
    }
    for (const auto& subdirectory : directory.subdirectories)
        total += Walk(subdirectory);
    for (const auto& error : directory.errors)
        total += error.Text().size();
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto listing = ReadArchiveBytes(std::string(kName), std::span<const std::uint8_t>(data, size));
    if (Walk(listing.root) == static_cast<std::size_t>(-1))
        __builtin_trap();
    return 0;
}
