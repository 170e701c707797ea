#pragma once

#include "archive/archive_reader.h"
#include "archive/disk_image.h"
#include "archive/disk_image_loads.h"

#include <cstdint>
#include <span>
#include <string>

// A whole disk image as the archive reader gives an archive: one tree of
// directories sorted as the directory lists sort them, each .KRZ file
// loaded, an archive or image inside entered as a directory of its name
// (up to kNestedLimit bytes, kMaxDepth deep), and whatever could not be read
// (a partition, a directory, a file, a directory met twice) an ArchiveError
// in the image's root, in walk order, after what was read. On an image with
// several partitions, each is a directory of its name ("p1", "p2").

// The tree of an image already open, shown as `shownPath`; `depth` counts
// the archives and images that hold it, itself included. `opened` tells
// whether the library recognised the image. The directories are walked on
// this thread; the .KRZ files are loaded meanwhile on up to `threads`
// threads, the others through handles from `reopen`.
ArchiveListing DiskImageTree(DiskImage& image, const std::string& shownPath, int depth = 1,
                             const DiskImageOpener& reopen = {}, unsigned threads = 1);

// The same for the image file at `path`; throws std::system_error naming the
// path when it cannot be opened or is not a regular file.
ArchiveListing ReadDiskImage(const std::string& path, unsigned threads = 1);

// The same for an image held in memory.
ArchiveListing ReadDiskImageBytes(const std::string& shownPath, std::span<const std::uint8_t> bytes, int depth = 1,
                                  unsigned threads = 1);
