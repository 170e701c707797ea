#pragma once

#include <cstdint>
#include <exception>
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

// Whether `failure` is the catalogue's own (CatalogueError, CatalogueDamage,
// DatabaseError), which ends a command, rather than a root's that could not
// be swept, after which an add goes on with the next root.
bool IsCatalogueFailure(const std::exception& failure);
// The words for a failure of the catalogue at `path`: "PATH: the catalogue
// is damaged (...); see `krz catalogue check`", "PATH: the catalogue is in
// use by another krz ...", or the CatalogueError's own.
std::string CatalogueFailureLine(const std::string& path, const std::exception& failure);
// A root that could not be swept: "NOTES.TXT: cannot be read as a disc
// image or archive: ...; nothing was added".
std::string NotAddedLine(const std::exception& failure);

// "1 file", "3 files": a count and its noun.
std::string Counted(std::int64_t count, const char* one, const char* many);
