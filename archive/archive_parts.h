#pragma once

#include "archive/archive_input.h"
#include "archive/archive_reader.h"
#include "archive/zip_aliases.h"
#include "platform/thread_budget.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One ISO 9660 image or zip (one whose central directory is there) read on
// several threads. The archive library reaches a member of either only by
// passing the headers before it, which costs no member's data: so each part
// passes headers on a descriptor and library handle of its own and loads
// the .KRZ members (and reads the archives inside) of its own share of
// them. A zip's parts each take a range of its headers (their number is
// read from the central directory), passing those before it; an image's
// parts each take every n-th header, passing all the others (counting an
// image's headers would cost a pass over them). The parts together give
// what ReadArchiveAt gives, byte for byte.
// Every other archive (tar, or a compressed stream: tar.gz, 7z, RAR, LHA)
// is read whole, in one pass, as ReadArchiveAt reads it.
//
//     ArchiveStart start = StartArchive(source);
//     if (start.whole) ...                         // the listing, read in one pass
//     // else, on any threads, each with a descriptor of the same directory:
//     parts[k] = ReadArchivePart(*start.parted, source.WithDirectory(dirFdOfThisThread), k, n); // k = 0 .. n-1
//     // then, once all are done, on any one thread:
//     std::optional<ArchiveListing> listing = JoinArchiveParts(*start.parted, std::move(parts));
//     if (!listing)                                // a part met damage, or the file changed:
//         listing = ReadArchive(source);           // it is read whole, reporting it
//
// Threads: a PartedArchive is not changed after StartArchive made it, and
// every part reads it only; parts share nothing else (each opens the file
// again), so any number may run at once, each on its own thread.
//
// What each call costs (the library's readers, with ArchiveInput's blocks):
// - StartArchive: one open and fstat; the readers' bids read the first
//   64 KiB (a zip's reader also its last bytes); then the first header: an
//   ISO's volume descriptors and root directory, or a zip's whole central
//   directory (read on in growing blocks). A zip's is read twice more: by
//   the zip reader alone (which tells that it is the reader that seeks that
//   reads it), and for its names sharing data (ZipAliases). An archive of
//   any other kind is then read whole, as by ReadArchiveAt.
// - ReadArchivePart: the same open, bids and first header (a zip's whole
//   central directory) again, not the names sharing data (those come with
//   the PartedArchive); then the headers up to its share's last (an
//   image's every header, a zip's up to the end of its range), loading only
//   its own members. Passing a header costs no read of member data: an
//   ISO's directories are each read once (the files' data is skipped by the
//   position alone), a zip's member header is read with one read of 512
//   bytes. A member of its own costs one read of 4 KiB at its data (more
//   only when its object area reaches further, and none when members lie
//   close together and one larger block holds several); the library then
//   hands on its header and object area only: a zip's checksum covers those
//   bytes alone, and a deflated member is inflated hardly beyond them. So a
//   part's time is the pass over the headers before its own and 1/n of the
//   members' loads: every part passing the headers before its own is why
//   more than a few parts gain nothing (see bench/bench_archive.cpp). The
//   library's time conversion of each header takes no lock
//   (library_times.cpp).
// - JoinArchiveParts: no reading; the parts' members in the archive's order
//   into one tree (a sort of the members, then the tree's own sorting).

// What the first look at an archive to be read in parts found.
struct PartedArchive {
    std::string shownPath;
    // The file as it was then: a part that opens another file in its place
    // (the archive replaced meanwhile) is not clean.
    ArchiveInput::Identity identity;
    // A zip's names sharing one member's data, read once for every part.
    std::shared_ptr<const ZipAliases> aliases;
    // About how many headers it has, when known (a zip's members): its
    // parts then take ranges of them.
    std::size_t headers = 0;
};

struct ArchiveStart {
    std::optional<ArchiveListing> whole;         // the archive read whole, in one pass;
    std::shared_ptr<const PartedArchive> parted; // or else what its parts need
};

// The first look at the archive of `source` (one in memory is read whole;
// so is a compressed one, its gzip layer inflated on a thread that `budget`
// lends, when given and it lends one). Throws std::system_error naming it
// when it cannot be opened or is not a regular file.
ArchiveStart StartArchive(const Source& source, ThreadBudget* budget = nullptr);

// What one part read; moved around whole, read only by JoinArchiveParts.
class ArchivePart {
public:
    ArchivePart();
    ~ArchivePart();
    ArchivePart(ArchivePart&&) noexcept;
    ArchivePart& operator=(ArchivePart&&) noexcept;
    struct Read;

private:
    friend ArchivePart ReadArchivePart(const PartedArchive&, const Source&, unsigned, unsigned);
    friend std::optional<ArchiveListing> JoinArchiveParts(const PartedArchive&, std::vector<ArchivePart>);
    std::unique_ptr<Read> read_;
};

// Part `part` of `parts` (part < parts; every part of one archive with the
// same `parts`) of the file of `source` (through a descriptor of its
// directory that the calling thread may use): the members at its headers
// (see above). Never throws: whatever goes wrong (the file cannot be
// opened or is another one, a damaged header, a member after which the
// library cannot read on, memory) makes the part not clean.
ArchivePart ReadArchivePart(const PartedArchive& archive, const Source& source, unsigned part, unsigned parts);

// The listing from every part of the archive (in any order); nothing when a
// part is missing or not clean: the archive is then to be read whole, which
// reports what went wrong as reading it whole does.
std::optional<ArchiveListing> JoinArchiveParts(const PartedArchive& archive, std::vector<ArchivePart> parts);

// All of the above on the calling thread and up to kMostParts - 1 more
// from `budget`, as many as it lends: each part passes the headers before
// its own, so that more parts than that gain nothing (bench/bench_archive.cpp).
inline constexpr unsigned kMostParts = 4;
ArchiveListing ReadArchiveInParts(const Source& source, ThreadBudget& budget);
