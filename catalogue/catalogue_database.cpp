#include "catalogue/catalogue_database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::int64_t kApplicationId = 0x4B525A43; // "KRZC"

// Version 1. The manual page (packaging/krz.1.scd, CATALOGUE DATABASE)
// describes every table for those who query it; change both together, and
// raise kCatalogueVersion for any change, with a step that brings a
// catalogue of the version before up to it. The search tables hold text
// folded by FoldForSearch: a change to the folding is a change of schema.
constexpr const char* kSchema = R"sql(
CREATE TABLE volumes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    uuid TEXT NOT NULL,
    label TEXT NOT NULL,
    fs_path TEXT NOT NULL,
    root TEXT NOT NULL,
    kind TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    swept_at INTEGER NOT NULL,
    UNIQUE (uuid, fs_path)
);
CREATE TABLE archives (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    error TEXT,
    UNIQUE (volume_id, path)
);
CREATE TABLE files (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    archive_id INTEGER,
    size INTEGER NOT NULL,
    modified_ns INTEGER,
    inode INTEGER,
    valid INTEGER NOT NULL,
    damaged INTEGER NOT NULL,
    farm_file INTEGER NOT NULL,
    size_of_objects INTEGER NOT NULL,
    size_of_samples INTEGER NOT NULL,
    object_count INTEGER NOT NULL,
    signature INTEGER,
    error TEXT,
    UNIQUE (volume_id, path)
);
CREATE INDEX files_by_signature ON files (signature) WHERE signature IS NOT NULL;
CREATE INDEX files_by_archive ON files (archive_id) WHERE archive_id IS NOT NULL;
CREATE TABLE names (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE objects (
    file_id INTEGER NOT NULL,
    seq INTEGER NOT NULL,
    number INTEGER NOT NULL,
    type TEXT NOT NULL,
    name_id INTEGER NOT NULL,
    length INTEGER NOT NULL,
    PRIMARY KEY (file_id, seq)
) WITHOUT ROWID;
CREATE INDEX objects_by_name ON objects (name_id);
CREATE VIRTUAL TABLE names_search USING fts5 (folded, tokenize = 'trigram case_sensitive 1', detail = none);
CREATE VIRTUAL TABLE files_search USING fts5 (folded, tokenize = 'trigram case_sensitive 1', detail = none);
CREATE VIEW catalogue AS
    SELECT volumes.name AS volume, files.path AS path, objects.seq AS seq, objects.number AS number,
           objects.type AS type, names.name AS name, objects.length AS length
    FROM objects JOIN files ON files.id = objects.file_id JOIN volumes ON volumes.id = files.volume_id
         JOIN names ON names.id = objects.name_id;
)sql";

std::int64_t Pragma(Database& db, const char* sql)
{
    Statement statement(db, sql);
    return statement.Step() ? statement.Int(0) : 0;
}

// A catalogue file shorter than its pages, with nothing of it in the WAL:
// a copy cut short. SQLite would only notice on reading a missing page.
bool Truncated(Database& db, const std::string& path)
{
    struct stat file {}, wal {};
    if (::stat(path.c_str(), &file) != 0)
        return false;
    if (::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
        return false;
    const std::int64_t pages = Pragma(db, "PRAGMA page_count");
    const std::int64_t pageSize = Pragma(db, "PRAGMA page_size");
    return file.st_size < pages * pageSize;
}

// Makes the catalogue whole under a name of its own and only then puts it
// in place (failing if another krz did so first), so that no krz ever
// opens one half made or in the middle of its change to WAL mode.
void Create(const std::string& path)
{
    const std::string made = path + ".new-" + std::to_string(::getpid());
    ::unlink(made.c_str()); // left by a krz of the same number that was ended here
    {
        Database db(made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Execute("PRAGMA journal_mode = WAL");
        WriteTransaction transaction(db);
        db.Execute(kSchema);
        db.Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        db.Execute(("PRAGMA user_version = " + std::to_string(kCatalogueVersion)).c_str());
        transaction.Commit();
    }
    const bool placed = ::link(made.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(made.c_str());
    if (!placed && error != EEXIST)
        throw CatalogueError(path + ": " + std::strerror(error));
}

void CheckVersion(Database& db, const std::string& path)
{
    const std::int64_t version = Pragma(db, "PRAGMA user_version");
    if (Pragma(db, "PRAGMA application_id") != kApplicationId)
        throw CatalogueError(path + ": not a krz catalogue");
    if (version > kCatalogueVersion)
        throw CatalogueError(path + ": the catalogue was written by a newer krz (version " + std::to_string(version) +
                             "); this krz reads version " + std::to_string(kCatalogueVersion));
}

void MakeFolder(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        throw CatalogueError(folder.string() + ": " + error.message());
}

} // namespace

std::string DefaultCataloguePath()
{
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        throw CatalogueError("neither XDG_DATA_HOME nor HOME is set: give the catalogue with --db FILE");
    return base + "/krzsweeper/catalogue.sqlite";
}

std::string DescribeDatabaseError(const std::string& path, const DatabaseError& error)
{
    switch (error.Code()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return path + ": the catalogue is damaged (" + error.what() + ")";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return path + ": the catalogue is in use by another krz that is writing to it; try again when it has finished";
    case SQLITE_READONLY:
        return path + ": the catalogue is read-only";
    case SQLITE_FULL:
        return path + ": the disk is full; the catalogue is as it was";
    default:
        return path + ": " + error.what();
    }
}

std::unique_ptr<Database> OpenCatalogue(const std::string& path, CatalogueAccess access, int busyTimeoutMs)
{
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && access == CatalogueAccess::read)
        throw CatalogueError(path + ": there is no catalogue yet; `krz catalogue add ROOT` makes it");
    try {
        if (!exists) {
            MakeFolder(path);
            Create(path);
        }
        const int flags = access == CatalogueAccess::read ? SQLITE_OPEN_READONLY
                                                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        auto db = std::make_unique<Database>(path, flags);
        sqlite3_busy_timeout(db->Handle(), busyTimeoutMs);
        if (access == CatalogueAccess::write && db->ReadOnly())
            throw CatalogueError(path + ": the catalogue is read-only");
        if (access == CatalogueAccess::write) {
            db->Execute("PRAGMA synchronous = NORMAL");
            db->Execute("PRAGMA cache_size = -65536");
        }
        CheckVersion(*db, path);
        if (Truncated(*db, path))
            throw CatalogueError(path + ": the catalogue is damaged (the file is shorter than its pages)");
        return db;
    } catch (const DatabaseError& e) {
        throw CatalogueError(DescribeDatabaseError(path, e));
    }
}
