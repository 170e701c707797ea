#pragma once

#include "catalogue/sqlite_db.h"

#include <memory>
#include <stdexcept>
#include <string>

// The catalogue's database: its place, its schema and its version.

// A failure the user is told about in these words ("PATH: the catalogue is
// damaged (...)"); `krz` prints it and exits 1.
class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row of the catalogue that cannot be decoded although SQLite reads it:
// what it holds, in the user's words ("the objects of PIANOS/GRAND.KRZ on
// SAMPLES1 cannot be read"). `krz` says the catalogue is damaged.
class CatalogueDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The schema this krz reads and writes (PRAGMA user_version); a catalogue
// of a higher version is refused.
inline constexpr int kCatalogueVersion = 3;

// $XDG_DATA_HOME/krzsweeper/catalogue.sqlite, or ~/.local/share/... when
// XDG_DATA_HOME is unset or not absolute.
std::string DefaultCataloguePath();

enum class CatalogueAccess {
    read,    // find, list, dupes: read-only, also where the user may not write
    write,   // add, remove: only a catalogue that is whole (PRAGMA quick_check)
    inspect, // check: whatever state it is in, read-only, without a look at its version
};

// Opens the catalogue at `path`. For writing, a missing catalogue is made
// (with its folder) in WAL mode, and an existing one is first checked for
// damage; a write waits up to `busyTimeoutMs` for another krz that is
// writing. For reading, a missing one is an error, and the catalogue is
// opened read-only (immutable where its folder cannot be written and no
// WAL is left). A catalogue of an older version is brought up to this one
// first (which needs write access, also for reading; a read-only one of
// version 2 is read as it is). Throws CatalogueError with the user's words
// for a catalogue that is missing, damaged, read-only (for writing), not a
// catalogue, a directory, or of a newer version.
std::unique_ptr<Database> OpenCatalogue(const std::string& path, CatalogueAccess access, int busyTimeoutMs);

// A text of SQLite's (a check's finding may span lines) on one line.
std::string OneLine(std::string text);

// The user's words for a failure of the catalogue at `path`.
std::string DescribeDatabaseError(const std::string& path, const DatabaseError& error);
