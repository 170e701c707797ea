#include "catalogue/catalogue_database.h"

#include "catalogue/catalogue_schema.h"
#include "catalogue/catalogue_upgrade.h"

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::int64_t kApplicationId = 0x4B525A43; // "KRZC"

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

// The tables of a catalogue made now, in a transaction of their own.
void MakeTables(Database& db)
{
    WriteTransaction transaction(db);
    db.Execute(kCatalogueSchema);
    db.Execute(kTablesOfVersion2);
    db.Execute(kNamesByName);
    db.Execute(kContentsByHash);
    db.Execute(kCatalogueViews);
    UpgradeToVersion3(db);
    db.Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    db.Execute(("PRAGMA user_version = " + std::to_string(kCatalogueVersion)).c_str());
    transaction.Commit();
}

// What a krz that was ended while it made a new catalogue left beside it:
// PATH.new-PID of a process that is no more.
void RemoveLeftOvers(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".new-";
    std::error_code error;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            RemoveCatalogueFiles(it->path().string());
    }
}
// The catalogue's version, one this krz reads or can bring up to its own.
std::int64_t CheckVersion(Database& db, const std::string& path)
{
    const std::int64_t version = Pragma(db, "PRAGMA user_version");
    if (Pragma(db, "PRAGMA application_id") != kApplicationId)
        throw CatalogueError(path + ": not a krz catalogue");
    if (version > kCatalogueVersion)
        throw CatalogueError(path + ": the catalogue was written by a newer krz (version " + std::to_string(version) +
                             "); this krz reads version " + std::to_string(kCatalogueVersion));
    if (version < 1)
        throw CatalogueError(path + ": the catalogue is damaged (it has no version); see `krz catalogue check`");
    return version;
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

void RemoveCatalogueFiles(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

std::string DescribeDatabaseError(const std::string& path, const DatabaseError& error)
{
    switch (error.Code()) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return path + ": the catalogue is damaged (" + OneLine(error.what()) + "); see `krz catalogue check`";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return path + ": the catalogue is in use by another krz that is writing to it; try again when it has finished";
    case SQLITE_READONLY:
        return path + ": the catalogue is read-only";
    case SQLITE_FULL:
        return path + ": the disk is full; the catalogue is as it was";
    default:
        return path + ": " + OneLine(error.what());
    }
}

namespace {

// A path as the file part of an SQLite URI: every byte that a URI gives a
// meaning to, or that is no printable ASCII, as %XX.
std::string UriPath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '?' || c == '#')
            uri += {'%', kHex[byte >> 4], kHex[byte & 15]};
        else
            uri += c;
    }
    return uri;
}

// For reading: read-only, so that a catalogue the user may not write is
// read all the same; where its folder cannot be written either (no room for
// the WAL's shared memory) and no WAL is left to read, as immutable.
std::unique_ptr<Database> ConnectToRead(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat wal {};
    const bool walLeft = ::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
    const bool immutable = ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 && !walLeft;
    const std::string uri = "file:" + UriPath(path) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
    return std::make_unique<Database>(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

std::unique_ptr<Database> Connect(const std::string& path, CatalogueAccess access, int busyTimeoutMs)
{
    auto db = access == CatalogueAccess::write
                  ? std::make_unique<Database>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                  : ConnectToRead(path);
    sqlite3_busy_timeout(db->Handle(), busyTimeoutMs);
    if (access == CatalogueAccess::write && db->ReadOnly())
        throw CatalogueError(path + ": the catalogue is read-only");
    if (access == CatalogueAccess::write) {
        db->Execute("PRAGMA synchronous = NORMAL");
        db->Execute("PRAGMA cache_size = -32768"); // 32 MiB: with the sweep's, an add stays within 128 MB
        // A statement's journal (kept to undo one statement of many rows) in memory, not in a file.
        db->Execute("PRAGMA temp_store = MEMORY");
    }
    return db;
}

// Nothing is written to a catalogue that is damaged: a write could spread
// the damage, and `krz catalogue check` could then tell less of it.
void RequireIntact(Database& db, const std::string& path)
{
    Statement check(db, "PRAGMA quick_check(1)");
    const std::string said = OneLine(check.Step() ? check.String(0) : std::string("no answer"));
    if (said != "ok")
        throw CatalogueError(path + ": the catalogue is damaged (" + said + "); see `krz catalogue check`");
}

// The check of a catalogue to write runs on a thread of its own, with a
// connection of its own, while the add sweeps, and every commit waits for
// it: a damaged catalogue is never committed to, so its file stays as it
// was (what was written before is in the WAL, uncommitted, and is dropped).
void CheckWhileWriting(Database& db, const std::string& path)
{
    std::shared_future<void> check;
    try {
        check = std::async(std::launch::async, [path] {
            try {
                RequireIntact(*ConnectToRead(path), path);
            } catch (const DatabaseError& e) {
                throw CatalogueError(DescribeDatabaseError(path, e));
            }
        }).share();
    } catch (const std::system_error&) {
        RequireIntact(db, path); // no thread to be had: first, then
        return;
    }
    db.GateCommits(std::move(check));
}

} // namespace

std::unique_ptr<Database> OpenCatalogue(const std::string& path, CatalogueAccess access, int busyTimeoutMs)
{
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode))
        throw CatalogueError(path + ": is a directory, not a catalogue");
    if (!exists)
        throw CatalogueError(path + ": there is no catalogue yet; `krz catalogue add ROOT` makes it");
    try {
        if (access == CatalogueAccess::inspect)
            return ConnectToRead(path);
        auto db = Connect(path, access, busyTimeoutMs);
        const std::int64_t version = CheckVersion(*db, path);
        if (Truncated(*db, path))
            throw CatalogueError(path + ": the catalogue is damaged (the file is shorter than its pages); see "
                                        "`krz catalogue check`");
        if (version < kCatalogueVersion && access == CatalogueAccess::write) {
            RequireIntact(*db, path);
            UpgradeCatalogue(*db);
        } else if (version < kCatalogueVersion) {
            // Even a look brings an older catalogue up to date, once.
            std::unique_ptr<Database> writer;
            try {
                writer = Connect(path, CatalogueAccess::write, busyTimeoutMs);
            } catch (const CatalogueError&) {
                // Version 2 has every table and column a look reads.
                if (version == 2)
                    return db;
                throw CatalogueError(path + ": the catalogue was written by an older krz (version " +
                                     std::to_string(version) + ") and is read-only; this krz reads version " +
                                     std::to_string(kCatalogueVersion) + " and must write it once to bring it up to that");
            }
            db.reset();
            RequireIntact(*writer, path);
            UpgradeCatalogue(*writer);
            writer.reset();
            db = Connect(path, access, busyTimeoutMs);
        } else if (access == CatalogueAccess::write) {
            CheckWhileWriting(*db, path);
        }
        return db;
    } catch (const DatabaseError& e) {
        throw CatalogueError(DescribeDatabaseError(path, e));
    }
}

CatalogueForWriting::CatalogueForWriting(const std::string& path, int busyTimeoutMs)
    : path_(path), busyTimeoutMs_(busyTimeoutMs)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) {
        db_ = OpenCatalogue(path, CatalogueAccess::write, busyTimeoutMs);
        return;
    }
    try {
        MakeFolder(path);
        RemoveLeftOvers(path);
        made_ = path + ".new-" + std::to_string(::getpid());
        RemoveCatalogueFiles(made_); // left by a krz of the same number that was ended here
        db_ = std::make_unique<Database>(made_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // No other krz sees this file until it is in place: its rows are
        // written once, without a WAL, and synced once, when it is placed.
        db_->Execute("PRAGMA journal_mode = MEMORY");
        db_->Execute("PRAGMA synchronous = OFF");
        db_->Execute("PRAGMA cache_size = -32768");
        db_->Execute("PRAGMA temp_store = MEMORY");
        MakeTables(*db_);
    } catch (const DatabaseError& e) {
        Discard();
        throw CatalogueError(DescribeDatabaseError(path, e));
    } catch (...) {
        Discard();
        throw;
    }
}

CatalogueForWriting::~CatalogueForWriting() { Discard(); }

void CatalogueForWriting::Discard()
{
    if (made_.empty())
        return;
    db_.reset();
    RemoveCatalogueFiles(made_);
    made_.clear();
}

bool CatalogueForWriting::Place()
{
    if (made_.empty())
        return true;
    try {
        db_->Execute("PRAGMA journal_mode = WAL");
        db_.reset();
        const int fd = ::open(made_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int syncError = errno;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            throw CatalogueError(path_ + ": " + std::strerror(syncError));
        // Placed only if no other krz placed one meanwhile.
        const bool placed = ::link(made_.c_str(), path_.c_str()) == 0;
        const int error = errno;
        Discard();
        if (!placed && error != EEXIST)
            throw CatalogueError(path_ + ": " + std::strerror(error));
        db_ = OpenCatalogue(path_, CatalogueAccess::write, busyTimeoutMs_);
        return placed;
    } catch (const DatabaseError& e) {
        Discard();
        throw CatalogueError(DescribeDatabaseError(path_, e));
    } catch (...) {
        Discard();
        throw;
    }
}
