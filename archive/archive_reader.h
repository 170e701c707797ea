#pragma once

#include "archive/archive_source.h"
#include "archive/archive_tree.h"

#include <cstdint>
#include <span>
#include <string>

// Reads the .KRZ members of an archive or disc image (ISO 9660, zip, 7z,
// tar with or without gzip, bzip2, xz or zstd, RAR, LHA) in one pass,
// without unpacking or writing anything. Each member is loaded from the
// first bytes of its data with its full size as the file size; its sample
// data is skipped (on seekable formats without being read). A member whose
// data the library finds in the file itself (an ISO image's file, a zip's
// member stored or deflated, a plain tar's member) is read straight from
// the file there (member_window.h), and by the library only when it does
// not read so as a sound K2000 file. An archive
// inside it, by its name (IsArchiveName), is read into memory when it is at
// most kNestedLimit bytes and entered in turn, down to kMaxDepth archives.
// Whatever goes wrong (a damaged, truncated, encrypted or unsupported
// archive or member) becomes an ArchiveError in the tree, after what was
// read before it. A member the library fails on stops it reading on; the
// archive is then opened again and read from the member after that one (a
// few times at most), so one bad member in a zip or disc image does not
// hide the rest.

inline constexpr std::int64_t kNestedLimit = std::int64_t{256} << 20;
inline constexpr int kMaxDepth = 4; // the archive given and three inside one another

// The result is the archive as a directory named by the source's shown
// path; `opened` tells
// whether the library took it for an archive at all, `recognised` whether
// it is one by its name's ending (IsArchiveName) or its compression magic
// (gzip, bzip2, xz, zstd) even so: one that is recognised and not opened is
// damaged, its reason the root's error. Throws std::system_error naming the
// shown path when the file cannot be opened or is not a regular file.
// `failure` tells why one not opened was not: notArchive when it is not
// recognised either (a file of another kind), else what is wrong with it.
struct ArchiveListing {
    bool opened = false;
    bool recognised = false;
    Failure failure;
    ArchiveDirectory root;
};
ArchiveListing ReadArchive(const Source& source);
