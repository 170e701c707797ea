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

// Opens the catalogue at `path`. For writing, it is first checked for
// damage, and a write waits up to `busyTimeoutMs` for another krz that is
// writing (CatalogueForWriting also makes one that is missing). For reading
// and writing, a missing one is an error; for reading, the catalogue is
// opened read-only (immutable where its folder cannot be written and no
// WAL is left). A catalogue of an older version is brought up to this one
// first (which needs write access, also for reading; a read-only one of
// version 2 is read as it is). Throws CatalogueError with the user's words
// for a catalogue that is missing, damaged, read-only (for writing), not a
// catalogue, a directory, or of a newer version.
std::unique_ptr<Database> OpenCatalogue(const std::string& path, CatalogueAccess access, int busyTimeoutMs);

// The catalogue an add, a remove or a rebuild writes to. One that is not
// there yet is made (with its folder) under a name of its own, PATH.new-PID,
// and written without a WAL and without a sync per commit, so that its
// first add writes its rows once; Place puts it in place once what goes
// into it first is committed. Until then no other krz sees it; one that is
// never placed (a failure, a remove of a volume it does not hold) is removed.
class CatalogueForWriting {
public:
    // Throws CatalogueError as OpenCatalogue does.
    CatalogueForWriting(const std::string& path, int busyTimeoutMs);
    ~CatalogueForWriting();
    CatalogueForWriting(const CatalogueForWriting&) = delete;
    CatalogueForWriting& operator=(const CatalogueForWriting&) = delete;

    Database& Db() { return *db_; }
    // After a commit: puts a catalogue made now in place, in WAL mode and
    // synced, and opens it there; nothing for one that was there before.
    // False when another krz put one in place first: Db() is that one now,
    // and what was committed to the new one is gone, to be written again.
    bool Place();

private:
    void Discard();

    std::string path_;
    int busyTimeoutMs_;
    std::string made_; // the new catalogue's own name until it is placed; empty for one that was there
    std::unique_ptr<Database> db_;
};

// Removes the catalogue file at `path` with its journal, WAL and shared memory.
void RemoveCatalogueFiles(const std::string& path);

// A text of SQLite's (a check's finding may span lines) on one line.
std::string OneLine(std::string text);

// The user's words for a failure of the catalogue at `path`.
std::string DescribeDatabaseError(const std::string& path, const DatabaseError& error);
