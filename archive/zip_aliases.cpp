/*
 * Finds the zip's end record in the last bytes of the archive, reads the central directory in
 * front of it and groups its names by local header offset. Groups of two or more become aliases,
 * keyed by their first name, which Of looks up. Input that cannot be read so far gives an empty
 * result, not an error.
 */
#include "archive/zip_aliases.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kLongestComment = 65535;
constexpr std::uint32_t kDirectoryLimit = 16u << 20; // larger directories are not read twice
constexpr std::uint16_t kUtf8Flag = 1u << 11;

// Reads `width` bytes, at most 4, lowest first: 50 4b 05 06 gives 0x06054b50. The range is not
// checked, so callers make sure of it first.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool Ascii(const std::string& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

ZipAliases ZipAliases::Read(const Reader& read, std::int64_t size)
{
    ZipAliases result;
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::int64_t>(size, kEndSize + kLongestComment));
    if (tailSize < kEndSize)
        return result;
    const std::int64_t tailStart = size - static_cast<std::int64_t>(tailSize);
    const std::string tail = read(tailStart, tailSize);
    if (tail.size() != tailSize)
        return result;
    // Starts one too high because the loop steps down before it looks; a tail of just 22 bytes is
    // tried at 0. Searching from the back takes the last signature.
    std::size_t end = tailSize - kEndSize + 1;
    do {
        --end;
    } while (end > 0 && Little(tail, end, 4) != kEndSignature);
    if (Little(tail, end, 4) != kEndSignature)
        return result;
    const std::uint32_t directorySize = Little(tail, end + 12, 4);
    const std::uint32_t directoryOffset = Little(tail, end + 16, 4);
    if (directoryOffset == 0xFFFFFFFF || directorySize > kDirectoryLimit ||
        directorySize > static_cast<std::uint64_t>(tailStart) + end)
        return result; // ZIP64, or a directory that cannot be where it says
    // Measured back from the end record, as the library does for zips with
    // bytes in front of them.
    const std::string directory = read(tailStart + static_cast<std::int64_t>(end) - directorySize, directorySize);
    if (directory.size() != directorySize)
        return result;

    std::map<std::uint32_t, std::vector<std::string>> byHeader; // names in directory order
    std::vector<std::uint32_t> legacy;                            // headers with a name in a legacy code page
    // `at` never passes the directory's end, as the check on `rest` below ensures, so the
    // subtraction cannot wrap.
    for (std::size_t at = 0; directory.size() - at >= kEntrySize && Little(directory, at, 4) == kEntrySignature;) {
        const std::uint16_t flags = static_cast<std::uint16_t>(Little(directory, at + 8, 2));
        const std::size_t nameLength = Little(directory, at + 28, 2);
        const std::size_t rest = nameLength + Little(directory, at + 30, 2) + Little(directory, at + 32, 2);
        const std::uint32_t header = Little(directory, at + 42, 4);
        if (directory.size() - at - kEntrySize < rest)
            break;
        std::string name = directory.substr(at + kEntrySize, nameLength);
        if (!(flags & kUtf8Flag) && !Ascii(name))
            legacy.push_back(header);
        // 0xFFFFFFFF marks an offset kept in a ZIP64 field; grouping by it would join unrelated
        // members.
        if (header != 0xFFFFFFFF)
            byHeader[header].push_back(std::move(name));
        at += kEntrySize + rest;
    }
    // Counted before the erasing below, so members with legacy names still count.
    result.members_ = byHeader.size();
    for (const std::uint32_t header : legacy)
        byHeader.erase(header);
    // Names a, b, c at one header give a -> {b, c}.
    for (auto& [header, names] : byHeader)
        if (names.size() > 1)
            result.aliases_[names.front()].assign(names.begin() + 1, names.end());
    return result;
}

// The pointer leads into this object's map and is good only while that lives unchanged.
const std::vector<std::string>* ZipAliases::Of(const std::string& name) const
{
    const auto found = aliases_.find(name);
    return found == aliases_.end() ? nullptr : &found->second;
}
