#include "archive/archive_reader.h"

#include "archive/archive_input.h"
#include "archive/archive_names.h"
#include "archive/archive_pass.h"
#include "platform/path_rules.h"

#include <archive.h>

#include <string_view>

namespace {

// Whether the bytes begin as gzip, bzip2, xz or zstd data do.
bool CompressionMagic(const std::string& start)
{
    for (const std::string_view magic : {std::string_view("\x1F\x8B", 2), std::string_view("BZh"),
                                         std::string_view("\xFD" "7zXZ\0", 6), std::string_view("\x28\xB5\x2F\xFD")})
        if (start.compare(0, magic.size(), magic) == 0)
            return true;
    return false;
}

} // namespace

ArchiveListing ReadFrom(ArchiveInput& input, const std::string& shownPath, int depth)
{
    using namespace archive_pass;
    const Utf8Names names;
    Opener open = [&input](Handle& a) {
        a = NewReader(Formats::all);
        return input.Open(a.get());
    };
    Handle a;
    ArchiveListing listing;
    if (open(a) != ARCHIVE_OK) {
        ArchiveTreeBuilder tree(shownPath);
        tree.AddError({shownPath, Reason(a.get(), "not an archive that can be read")});
        listing.root = tree.Finish();
        listing.recognised = IsArchiveName(LastComponent(shownPath)) || CompressionMagic(input.ReadAt(0, 6));
        return listing;
    }
    listing.opened = listing.recognised = true;
    listing.root = RunWhole(input, std::move(open), std::move(a), shownPath, depth);
    return listing;
}

ArchiveListing ReadArchive(const std::string& path)
{
    ArchiveInput input(path);
    return ReadFrom(input, path, 1);
}

ArchiveListing ReadArchiveAt(int dirFd, const std::string& name, const std::string& shownPath)
{
    ArchiveInput input(dirFd, name, shownPath);
    return ReadFrom(input, shownPath, 1);
}

ArchiveListing ReadArchiveBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth)
{
    ArchiveInput input(bytes);
    return ReadFrom(input, shownPath, depth);
}
