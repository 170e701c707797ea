#pragma once

#include "archive/archive_reader.h"

#include <cstdint>
#include <span>
#include <string>

// Reads a file that a sweep enters as a directory, or that `krz list` finds
// not to be a K2000 file, as the archive or disk image it is. A name that
// only archives have (.iso, .zip, .7z, ...) goes to the archive reader
// alone, as it always has. Any other is first asked of the disk image
// reader, which takes it when a FAT file system in it can be read; else of
// the archive reader (a CD image named .img is ISO 9660); else, when the
// disk image reader recognised a partition table, the image's reasons are
// given. A file named like a disk image (IsDiskImageName) that neither
// recognises is no image: its listing is not opened and holds nothing, not
// even an error, so a sweep passes it by. A disk image's .KRZ files are
// loaded on up to `threads` threads; an ISO image's or zip's members (of a
// name only archives have) on `parts` (see archive_parts.h: that pays only
// where the C library converts times without its lock, as in krz).
ArchiveListing ReadArchiveOrImage(const std::string& path, unsigned threads = 1, unsigned parts = 1);
// The same for `name` in the directory open as `dirFd`, shown as `shownPath`.
ArchiveListing ReadArchiveOrImageAt(int dirFd, const std::string& name, const std::string& shownPath,
                                    unsigned threads = 1, unsigned parts = 1);

// The same for a file read out of an archive or image, held in memory;
// `depth` counts the archives and images that hold it, itself included.
ArchiveListing ReadArchiveOrImageBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth,
                                       unsigned threads = 1);
