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

Opener SeekableOpener(ArchiveInput& input)
{
    return [&input](Handle& a) {
        a = NewReader(Formats::seekable);
        return input.Open(a.get());
    };
}

// The format of the archive on `input` when it is an ISO image or a zip
// with its central directory whose first header reads without a fault; 0
// otherwise.
int SeekableFormat(ArchiveInput& input)
{
    Handle a;
    if (SeekableOpener(input)(a) != ARCHIVE_OK)
        return 0;
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    const int format = archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK;
    const bool fine = (r == ARCHIVE_OK || r == ARCHIVE_WARN) && archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_NONE;
    return fine && (format == ARCHIVE_FORMAT_ISO9660 || format == ARCHIVE_FORMAT_ZIP) ? format : 0;
}

} // namespace

ArchiveStart StartArchiveAt(int dirFd, const std::string& name, const std::string& shownPath)
{
    ArchiveInput input(dirFd, name, shownPath);
    ArchiveStart start;
    int format = 0;
    {
        const Utf8Names names;
        try {
            format = SeekableFormat(input);
        } catch (const std::bad_alloc&) {
            // reading it whole reports it
        }
    }
    if (format == 0) {
        start.whole = ReadFrom(input, shownPath, 1);
        return start;
    }
    auto parted = std::make_shared<PartedArchive>();
    parted->shownPath = shownPath;
    parted->identity = input.Id();
    if (format == ARCHIVE_FORMAT_ZIP)
        parted->aliases = std::make_shared<const ZipAliases>(ZipAliases::Read(
            [&input](std::int64_t offset, std::size_t count) { return input.ReadAt(offset, count); }, input.Size()));
    start.parted = std::move(parted);
    return start;
}

ArchivePart ReadArchivePart(const PartedArchive& archive, int dirFd, const std::string& name, unsigned part,
                            unsigned parts)
{
    ArchivePart result;
    result.read_ = std::make_unique<ArchivePart::Read>();
    result.read_->part = part;
    result.read_->parts = parts;
    PassResult& pass = result.read_->pass;
    pass.clean = false;
    try {
        ArchiveInput input(dirFd, name, archive.shownPath);
        if (!(input.Id() == archive.identity) || part >= parts)
            return result;
        const Utf8Names names;
        Opener open = SeekableOpener(input);
        Handle a;
        if (open(a) != ARCHIVE_OK)
            return result;
        pass = Run(input, std::move(open), std::move(a), archive.shownPath, 1, {part, parts, true}, archive.aliases);
    } catch (const std::exception&) {
        pass.clean = false; // unreadable now, or memory: reading it whole says so
    }
    return result;
}

std::optional<ArchiveListing> JoinArchiveParts(const PartedArchive& archive, std::vector<ArchivePart> parts)
{
    std::vector<bool> seen(parts.size());
    std::size_t records = 0;
    for (const ArchivePart& part : parts) {
        const ArchivePart::Read* read = part.read_.get();
        if (!read || !read->pass.clean || read->parts != parts.size() || seen[read->part])
            return std::nullopt;
        seen[read->part] = true;
        records += read->pass.records.size();
    }
    // Each part's records are in the archive's order, and one header's
    // records all come from one part: a stable sort by header interleaves
    // them as one pass gives them.
    std::vector<Record> all;
    all.reserve(records);
    for (ArchivePart& part : parts)
        std::move(part.read_->pass.records.begin(), part.read_->pass.records.end(), std::back_inserter(all));
    std::stable_sort(all.begin(), all.end(), [](const Record& a, const Record& b) { return a.header < b.header; });
    ArchiveListing listing;
    listing.opened = listing.recognised = true;
    listing.root = Tree(archive.shownPath, all);
    return listing;
}

ArchiveListing ReadArchiveInParts(const std::string& path, unsigned threads)
{
    ArchiveStart start = StartArchiveAt(AT_FDCWD, path, path);
    if (start.whole)
        return std::move(*start.whole);
    threads = std::max(threads, 1u);
    std::vector<ArchivePart> parts(threads);
    {
        const auto read = [&](unsigned k) { parts[k] = ReadArchivePart(*start.parted, AT_FDCWD, path, k, threads); };
        std::vector<std::jthread> workers;
        for (unsigned k = 1; k < threads; ++k) {
            try {
                workers.emplace_back(read, k);
            } catch (const std::system_error&) {
                read(k); // no thread to be had: this one reads it
            }
        }
        read(0);
    }
    if (auto listing = JoinArchiveParts(*start.parted, std::move(parts)))
        return std::move(*listing);
    return ReadArchive(path);
}
