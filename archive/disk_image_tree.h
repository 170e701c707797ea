#pragma once

#include "archive/archive_reader.h"
#include "archive/disk_image.h"
#include "archive/disk_image_loads.h"
#include "platform/thread_budget.h"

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

// The tree of `image`, opened on `source` (whose shown path and depth it
// takes). `opened` tells whether the library recognised the image. The
// directories are walked on this thread; the .KRZ files are loaded
// meanwhile on it and on threads lent by `budget`, each with a handle of
// its own on the source.
ArchiveListing DiskImageTree(DiskImage& image, const Source& source, ThreadBudget& budget);
