/*
 * Opens a stream with every supported format and returns either the tree that RunWithLoads builds
 * or a tree holding a single error.
 */
#include "archive/archive_reader.h"

#include "archive/archive_input.h"
#include "archive/archive_names.h"
#include "archive/archive_pass.h"
#include "platform/path_rules.h"

#include <archive.h>

ArchiveListing ReadFrom(ArchiveStream& stream, const std::string& shownPath, int depth, ThreadBudget* budget)
{
    using namespace archive_pass;
    // Declared first so that it is destroyed last: the UTF-8 locale must cover both the opening
    // and the whole pass.
    const Utf8Names names;
    Opener open = OpenerOn(stream, Formats::all);
    Handle a;
    ArchiveListing listing;
    if (open(a) != ARCHIVE_OK) {
        ArchiveTreeBuilder tree(shownPath);
        // An archive's name or a compression layer keeps a failure as damagedArchive; with
        // neither, that kind becomes notArchive below, and other kinds stay.
        listing.recognised = IsArchiveName(LastComponent(shownPath)) || stream.Layered();
        listing.failure = stream.Failed() ? stream.Failed() : FailureOf(a.get(), "not an archive that can be read");
        if (!listing.recognised && listing.failure.kind == FailureKind::damagedArchive)
            listing.failure.kind = FailureKind::notArchive;
        tree.AddError({shownPath, listing.failure});
        listing.root = tree.Finish();
        return listing;
    }
    listing.opened = listing.recognised = true;
    listing.root = RunWithLoads(stream, std::move(open), std::move(a), shownPath, depth, budget);
    return listing;
}

ArchiveListing ReadArchive(const Source& source)
{
    ArchiveInput input(source);
    ArchiveStream stream(input);
    // The null budget keeps the loading on the calling thread.
    return ReadFrom(stream, source.shownPath, source.depth, nullptr);
}
