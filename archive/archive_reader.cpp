#include "archive/archive_reader.h"

#include "archive/archive_input.h"
#include "archive/archive_names.h"
#include "archive/archive_pass.h"
#include "platform/path_rules.h"

#include <archive.h>

ArchiveListing ReadFrom(ArchiveStream& stream, const std::string& shownPath, int depth)
{
    using namespace archive_pass;
    const Utf8Names names;
    Opener open = OpenerOn(stream, Formats::all);
    Handle a;
    ArchiveListing listing;
    if (open(a) != ARCHIVE_OK) {
        ArchiveTreeBuilder tree(shownPath);
        listing.recognised = IsArchiveName(LastComponent(shownPath)) || stream.Layered();
        listing.failure = stream.Failed() ? stream.Failed() : FailureOf(a.get(), "not an archive that can be read");
        if (!listing.recognised && listing.failure.kind == FailureKind::damagedArchive)
            listing.failure.kind = FailureKind::notArchive;
        tree.AddError({shownPath, listing.failure});
        listing.root = tree.Finish();
        return listing;
    }
    listing.opened = listing.recognised = true;
    listing.root = RunWhole(stream, std::move(open), std::move(a), shownPath, depth);
    return listing;
}

namespace {

ArchiveListing ReadInput(ArchiveInput& input, const std::string& shownPath, int depth)
{
    ArchiveStream stream(input);
    return ReadFrom(stream, shownPath, depth);
}

} // namespace

ArchiveListing ReadArchive(const std::string& path)
{
    ArchiveInput input(path);
    return ReadInput(input, path, 1);
}

ArchiveListing ReadArchiveAt(int dirFd, const std::string& name, const std::string& shownPath)
{
    ArchiveInput input(dirFd, name, shownPath);
    return ReadInput(input, shownPath, 1);
}

ArchiveListing ReadArchiveBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth)
{
    ArchiveInput input(bytes);
    return ReadInput(input, shownPath, depth);
}
