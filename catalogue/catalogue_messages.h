#pragma once

#include <cstdint>
#include <string>

struct AddSummary;
struct CataloguedVolume;

// The lines in which the catalogue's commands tell what they changed, for
// `krz` and any window that adds or removes. Names are shown for a
// terminal (text/shown_name.h); each line ends without a line feed.

// "NAME: 4 files, 12 objects (1 read, 3 unchanged, 1 removed)", then what
// it did to other volumes: "; removed 1 volume: FLOPPY01, 3 files" and
// "; kept 1 volume of its own inside it: FLOPPY01, 3 files (--archives
// reads it into this one)".
std::string AddSummaryLine(const AddSummary& summary);

// "removed 1 volume: FLOPPY01, 3 files, 9 objects".
std::string RemovedVolumeLine(const CataloguedVolume& volume);

// "1 file", "3 files": a count and its noun.
std::string Counted(std::int64_t count, const char* one, const char* many);
