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

// The schema this krz reads and writes (PRAGMA user_version); a catalogue
// of a higher version is refused.
inline constexpr int kCatalogueVersion = 3;

// $XDG_DATA_HOME/krzsweeper/catalogue.sqlite, or ~/.local/share/... when
// XDG_DATA_HOME is unset or not absolute.
std::string DefaultCataloguePath();

enum class CatalogueAccess { read, write };

// Opens the catalogue at `path`. For writing, a missing catalogue is made
// (with its folder) in WAL mode; a write waits up to `busyTimeoutMs` for
// another krz that is writing. For reading, a missing one is an error.
// A catalogue of an older version is brought up to this one first (which
// needs write access, also for reading). Throws CatalogueError with the
// user's words for a catalogue that is missing, damaged, read-only (for
// writing), not a catalogue, or of a newer version.
std::unique_ptr<Database> OpenCatalogue(const std::string& path, CatalogueAccess access, int busyTimeoutMs);

// The user's words for a failure of the catalogue at `path`.
std::string DescribeDatabaseError(const std::string& path, const DatabaseError& error);
