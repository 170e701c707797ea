#pragma once

#include "archive/archive_reader.h"
#include "archive/archive_source.h"
#include "platform/thread_budget.h"

// An archive read in one pass, as ReadArchive reads it, with its .KRZ
// members loaded on threads that `budget` lends: the pass hands over each
// member whose data the archive library found in the file itself (an ISO
// 9660 image's files, the stored or deflated members of a zip read by its
// central directory, a plain tar's members) with the offset the library
// found it at, and goes on with the next header while loaders read the
// member's header and object area straight from the file (one read of
// about 4 KiB each; a deflated member inflated by zlib as far as they
// need: LoadLocated). A member whose bytes read so do not make a sound
// K2000 file, or cannot be read so, is read by the library in a second
// pass over those members alone. ReadArchive reads an archive the same
// way with no threads but its own (the loads done once its pass is), so
// both list every member alike.
// A compressed archive (tar.gz and the like) is read in one pass, its gzip
// layer inflated on a thread that `budget` lends; an archive in memory (one
// inside another) is read as ReadArchive reads it.
//
// What it costs: one pass of the library over the headers (an ISO image's
// directories each read once, a zip's central directory and each member's
// header, a tar's headers), and per member one read of 4 KiB on a loader;
// the second pass only when some member needs it. Threads: the loaders
// share the pass's descriptor, reading it with pread.
ArchiveListing ReadArchiveOnThreads(const Source& source, ThreadBudget& budget);
