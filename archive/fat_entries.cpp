/*
 * Decodes raw FAT structures held in memory, with no state kept between calls. FatEntries steps
 * through 32-byte records, gathers long name parts until a short entry follows, and lets that
 * entry claim them if checksum and numbering agree. FatGeometryOf works out the cluster range from
 * a boot sector, and UnfollowedReason measures an entry against that range to word an error.
 */
#include "archive/fat_entries.h"

#include "text/utf8.h"

namespace {

constexpr std::size_t kEntry = 32;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kLongNamePart = 0x0F;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kLastPart = 0x40;
constexpr std::size_t kMostParts = 20; // 255 characters, 13 a part

// Reads a little-endian number of up to four bytes: 34 12 gives 0x1234. Nothing is checked against
// the span's size, so callers must make sure that `at` + `width` lies within it.
std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The checksum a long name's parts carry of their short entry's 11 bytes.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> name)
{
    // Each step rotates the sum right by one bit and adds the next byte, modulo 256. For a name
    // starting "AB" the sum is 0x41, then 0x80 + 0x20 + 0x42 = 0xE2.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// The short name as the library shows it (fatxxfs_dent_parse_buf).
std::string ShownShortName(std::span<const std::uint8_t> entry)
{
    const bool lowerBase = entry[12] & 0x08;
    const bool lowerExtension = entry[12] & 0x10;
    const auto shown = [](std::uint8_t c, bool lower) {
        if (lower && c >= 'A' && c <= 'Z')
            c = static_cast<std::uint8_t>(c + 32);
        return c > 0x7E ? '^' : static_cast<char>(c);
    };
    // Padding is dropped wherever it stands, so a space inside a name disappears too.
    const auto kept = [](std::uint8_t c) { return c != 0 && c != 0xFF && c != 0x20; };
    std::string name;
    for (std::size_t i = 0; i < 8; ++i)
        if (kept(entry[i]))
            name += shown(entry[i], lowerBase);
    for (std::size_t i = 8; i < 11; ++i)
        if (kept(entry[i])) {
            // The dot depends on the first extension byte alone. "README  TXT" with both lower
            // case flags set becomes "readme.txt".
            if (i == 8)
                name += '.';
            name += shown(entry[i], lowerExtension);
        }
    return name;
}

// The long name that `parts` (in the directory's order, the last part
// first) give the short entry whose checksum is `sum`; empty unless every
// part is there in its place with that checksum.
std::string LongName(const std::vector<std::span<const std::uint8_t>>& parts, std::uint8_t sum)
{
    const std::size_t count = parts.size();
    // The first part carries the count with the 0x40 flag, and the others count down to 1: three
    // parts begin with 0x43, 0x02, 0x01. Limiting the count to 20 keeps it clear of the flag bit.
    if (count == 0 || count > kMostParts || parts.front()[0] != (kLastPart | count))
        return {};
    for (std::size_t i = 0; i < count; ++i)
        if (parts[i][13] != sum || (i > 0 && parts[i][0] != count - i))
            return {};
    std::vector<char16_t> units;
    // The parts are walked backwards to get the name in reading order. The offsets are the 13
    // UTF-16 units of a part, stepping around its attribute, checksum and cluster bytes.
    for (std::size_t i = count; i-- > 0;)
        for (const std::size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30})
            units.push_back(static_cast<char16_t>(Little(parts[i], at, 2)));
    std::string name;
    // A zero unit ends the name, so the padding after it is not read. A name that fills its last
    // part has no zero and ends with the units.
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        // A pair makes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A high
        // surrogate that is the very last unit falls to the next branch.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
            const char16_t low = units[++i];
            if (low >= 0xDC00 && low <= 0xDFFF)
                AppendUtf8(name, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
            else
                name += '^'; // the unit after an unpaired one goes with it, as in the library
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            name += '^';
        } else {
            AppendUtf8(name, unit);
        }
    }
    return name;
}

} // namespace

std::vector<FatEntry> FatEntries(std::span<const std::uint8_t> directory, bool fat32)
{
    std::vector<FatEntry> entries;
    std::vector<std::span<const std::uint8_t>> parts; // the long name parts just before
    // `at` grows only by whole records that fitted, so the subtraction cannot wrap. A shorter
    // remainder at the end is ignored.
    for (std::size_t at = 0; directory.size() - at >= kEntry; at += kEntry) {
        const auto entry = directory.subspan(at, kEntry);
        if (entry[0] == 0)
            break;
        if (entry[0] == kDeleted) {
            parts.clear();
            continue;
        }
        // This test must come before the volume label's, because 0x0F contains the 0x08 bit.
        // Deleted records are sorted out even earlier, or their old parts would be gathered here.
        if ((entry[11] & 0x3F) == kLongNamePart) {
            parts.push_back(entry);
            continue;
        }
        // The parts are cleared so that they cannot attach themselves to the next short entry.
        if ((entry[11] & kVolumeLabel) || entry[0] == '.') {
            parts.clear();
            continue;
        }
        FatEntry found;
        found.shortName = ShownShortName(entry);
        found.directory = entry[11] & kDirectory;
        found.firstCluster = Little(entry, 26, 2) | (fat32 ? Little(entry, 20, 2) << 16 : 0);
        found.size = Little(entry, 28, 4);
        const std::uint8_t sum = ShortNameChecksum(entry);
        // One part with a foreign checksum is enough. Missing or misnumbered parts leave this
        // false, although the long name is then empty too.
        for (const auto part : parts)
            found.brokenLongName = found.brokenLongName || part[13] != sum;
        found.longName = LongName(parts, sum);
        parts.clear();
        entries.push_back(std::move(found));
    }
    return entries;
}

FatGeometry FatGeometryOf(std::span<const std::uint8_t> boot)
{
    if (boot.size() < 64)
        return {};
    const std::uint64_t sectorBytes = Little(boot, 11, 2);
    const std::uint64_t perCluster = boot[13];
    const std::uint64_t reserved = Little(boot, 14, 2);
    const std::uint64_t fats = boot[16];
    const std::uint64_t rootEntries = Little(boot, 17, 2);
    std::uint64_t sectors = Little(boot, 19, 2);
    // The 16-bit sector count is zero when the number needs the 32-bit field; the FAT size below
    // works the same way.
    if (sectors == 0)
        sectors = Little(boot, 32, 4);
    std::uint64_t fatSectors = Little(boot, 22, 2);
    if (fatSectors == 0)
        fatSectors = Little(boot, 36, 4);
    if (sectorBytes == 0 || perCluster == 0)
        return {};
    // The first data sector, with the root directory rounded up to whole sectors. With 512-byte
    // sectors, 1 reserved, 2 FATs of 9 and 224 root entries it is 1 + 18 + 14 = 33.
    const std::uint64_t data = reserved + fats * fatSectors + (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
    // Without this the subtraction below would wrap around.
    if (data >= sectors)
        return {};
    const std::uint64_t clusters = (sectors - data) / perCluster;
    // Cluster numbers start at 2, so the highest is the count plus one. 2,880 sectors with 33
    // before the data and one sector per cluster give 2,847 clusters, the last being 2848.
    return {clusters + 1, clusters * perCluster * sectorBytes};
}

std::string UnfollowedReason(const FatEntry& entry, const FatGeometry& geometry, bool fat32)
{
    const std::uint32_t endOfChain = fat32 ? 0x0FFFFFF8 : 0xFFF8;
    if (entry.size > 0 && entry.firstCluster == 0)
        return "its size is " + std::to_string(entry.size) + " bytes but it has no cluster: the entry is damaged";
    // All-zero geometry means nothing is known, which switches off this test and the next. Values
    // from the end-of-chain mark upwards are not called past the end.
    if (geometry.lastCluster > 0 && entry.firstCluster > geometry.lastCluster && entry.firstCluster < endOfChain)
        return "its first cluster lies past the end of the file system: the entry is damaged";
    if (geometry.dataBytes > 0 && entry.size > geometry.dataBytes)
        return "its size, " + std::to_string(entry.size) + " bytes, is more than the file system holds: the entry "
                                                             "is damaged";
    return "the entry cannot be read: it is damaged";
}
