#include "archive/archive_parts.h"

#include "archive/archive_pass.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

struct ArchivePart::Read {
    unsigned part = 0;
    unsigned parts = 0;
    archive_pass::PassResult pass;
};

ArchivePart::ArchivePart() = default;
ArchivePart::~ArchivePart() = default;
ArchivePart::ArchivePart(ArchivePart&&) noexcept = default;
ArchivePart& ArchivePart::operator=(ArchivePart&&) noexcept = default;

namespace {

using namespace archive_pass;

// The format the readers of `formats` take the archive on `stream` (one
// without compression layers) for, when its first header reads without a
// fault; 0 otherwise.
int FirstFormat(ArchiveStream& stream, Formats formats)
{
    Handle a;
    if (OpenerOn(stream, formats)(a) != ARCHIVE_OK)
        return 0;
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    return r == ARCHIVE_OK || r == ARCHIVE_WARN ? archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK : 0;
}

// ARCHIVE_FORMAT_ISO9660 or ARCHIVE_FORMAT_ZIP when one pass would read the
// archive on `stream` as an image, or as a zip through its central
// directory; 0 otherwise (also for a compressed stream). Only the reader of
// zips that seeks opens one whose central directory can be read, and where
// it can, it is the reader one pass takes.
int SeekableFormat(ArchiveStream& stream)
{
    if (stream.Layered())
        return 0;
    const int format = FirstFormat(stream, Formats::all);
    if (format == ARCHIVE_FORMAT_ZIP && FirstFormat(stream, Formats::seekable) != ARCHIVE_FORMAT_ZIP)
        return 0;
    return format == ARCHIVE_FORMAT_ISO9660 || format == ARCHIVE_FORMAT_ZIP ? format : 0;
}

// The headers of part `part`: a range of them when their number is known
// (the last one open-ended), else every `parts`-th.
Selection SelectionOf(const PartedArchive& archive, unsigned part, unsigned parts)
{
    if (archive.headers == 0)
        return {part, parts, true};
    Selection range{0, 1, true};
    range.first = archive.headers * part / parts;
    if (part + 1 < parts)
        range.end = archive.headers * (part + 1) / parts;
    return range;
}

} // namespace

ArchiveStart StartArchive(const Source& source, ThreadBudget* budget)
{
    const std::string& shownPath = source.shownPath;
    ArchiveInput input(source);
    ArchiveStream stream(input, budget);
    ArchiveStart start;
    int format = 0;
    {
        const Utf8Names names;
        try {
            format = SeekableFormat(stream);
        } catch (const std::bad_alloc&) {
            // reading it whole reports it
        }
    }
    if (format == 0 || source.inMemory) {
        start.whole = ReadFrom(stream, shownPath, source.depth);
        return start;
    }
    auto parted = std::make_shared<PartedArchive>();
    parted->shownPath = shownPath;
    parted->identity = input.Id();
    if (format == ARCHIVE_FORMAT_ZIP) {
        parted->aliases = std::make_shared<const ZipAliases>(ZipAliases::Read(
            [&input](std::int64_t offset, std::size_t count) { return input.ReadAt(offset, count); }, input.Size()));
        parted->headers = parted->aliases->Members();
    }
    start.parted = std::move(parted);
    return start;
}

ArchivePart ReadArchivePart(const PartedArchive& archive, const Source& source, unsigned part, unsigned parts)
{
    ArchivePart result;
    result.read_ = std::make_unique<ArchivePart::Read>();
    result.read_->part = part;
    result.read_->parts = parts;
    PassResult& pass = result.read_->pass;
    pass.clean = false;
    try {
        ArchiveInput input(source);
        if (!(input.Id() == archive.identity) || part >= parts)
            return result;
        const Utf8Names names;
        ArchiveStream stream(input);
        if (stream.Layered())
            return result;
        Opener open = OpenerOn(stream, Formats::all); // the readers one pass takes
        Handle a;
        if (open(a) != ARCHIVE_OK)
            return result;
        pass = RunPart(stream, std::move(open), std::move(a), archive.shownPath, SelectionOf(archive, part, parts),
                       archive.aliases);
    } catch (const std::exception&) {
        pass.clean = false; // unreadable now, or memory: reading it whole says so
    }
    return result;
}

std::optional<ArchiveListing> JoinArchiveParts(const PartedArchive& archive, std::vector<ArchivePart> parts)
{
    std::vector<bool> seen(parts.size());
    std::vector<Record*> records;
    for (const ArchivePart& part : parts) {
        ArchivePart::Read* read = part.read_.get();
        if (!read || !read->pass.clean || read->parts != parts.size() || seen[read->part])
            return std::nullopt;
        seen[read->part] = true;
        for (Record& record : read->pass.records)
            records.push_back(&record);
    }
    // Each part's records are in the archive's order, and one header's
    // records all come from one part: a stable sort by header interleaves
    // them as one pass gives them.
    std::stable_sort(records.begin(), records.end(), [](const Record* a, const Record* b) { return a->header < b->header; });
    ArchiveTreeBuilder tree(archive.shownPath);
    for (Record* record : records)
        AddTo(tree, *record);
    ArchiveListing listing;
    listing.opened = listing.recognised = true;
    listing.root = tree.Finish();
    return listing;
}

ArchiveListing ReadArchiveInParts(const Source& source, ThreadBudget& budget)
{
    ArchiveStart start = StartArchive(source, &budget);
    if (start.whole)
        return std::move(*start.whole);
    ThreadLease lease(budget, kMostParts - 1);
    const unsigned count = lease.Taken() + 1;
    std::vector<ArchivePart> parts(count);
    {
        const auto read = [&](unsigned k) { parts[k] = ReadArchivePart(*start.parted, source, k, count); };
        std::vector<std::jthread> workers;
        for (unsigned k = 1; k < count; ++k) {
            try {
                workers.emplace_back(read, k);
            } catch (const std::system_error&) {
                read(k); // no thread to be had after all: this one reads it
            }
        }
        read(0);
    }
    if (auto listing = JoinArchiveParts(*start.parted, std::move(parts)))
        return std::move(*listing);
    return ReadArchive(source);
}
