#pragma once

#include "archive/archive_reader.h"
#include "archive/archive_source.h"
#include "platform/thread_budget.h"

// Reads a file that a sweep enters as a directory, or that `krz list` finds
// not to be a K2000 file, as the archive or disk image it is. A name that
// only archives have (.iso, .zip, .7z, ...) goes to the archive reader
// alone, as it always has. Any other is first asked of the disk image
// reader, which takes it when a FAT file system in it can be read; else of
// the archive reader (a CD image named .img is ISO 9660); else, when the
// disk image reader recognised a partition table, the image's reasons are
// given. A file named like a disk image (IsDiskImageName) that neither
// recognises is no image: its listing is not opened and holds nothing, not
// even an error, so a sweep passes it by. A disk image's .KRZ files, and
// the members of an archive whose name only archives have (see
// archive_loads.h), load on threads lent by `budget`, also those of images
// inside.
ArchiveListing ReadArchiveOrImage(const Source& source, ThreadBudget& budget);
