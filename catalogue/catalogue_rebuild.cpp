/*
 * Plans and carries out the replacement of a damaged catalogue. PlanRebuild reads what it can of
 * the old volumes and sorts them by whether they can be read now. RebuildCatalogue fills a new
 * catalogue under a temporary name from the present ones, and touches the old files only once that
 * has succeeded. The final renames run in a fixed order: old WAL, old database, new database.
 */
#include "catalogue/catalogue_rebuild.h"

#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name beside `path` that no file has.
std::string Unused(const std::string& path, const std::string& suffix)
{
    struct stat info {};
    std::string name = path + suffix;
    // The names tried are ".damaged", ".damaged-2", ".damaged-3" and on. lstat does not follow
    // links, so a dangling link counts as taken too.
    for (int n = 2; ::lstat(name.c_str(), &info) == 0; ++n)
        name = path + suffix + "-" + std::to_string(n);
    return name;
}

void Rename(const std::string& from, const std::string& to)
{
    // A missing source is passed over, since a database often has no WAL to move.
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT)
        throw CatalogueError(from + ": " + std::strerror(errno));
}

} // namespace

RebuildPlan PlanRebuild(Database& db, const SystemTables& tables)
{
    RebuildPlan plan;
    std::vector<CataloguedVolume> volumes;
    try {
        // Volumes already in the list when this throws are still planned below.
        ReadVolumes(db, false, volumes);
    } catch (const DatabaseError& e) {
        plan.unreadable = e.what();
    }
    for (const CataloguedVolume& volume : volumes) {
        RebuildRoot root{volume.name, {}, false, 0};
        // Caught for each volume, so damage in one volume's rows costs its counts and not the rest
        // of the plan.
        try {
            Statement files(db, "SELECT count(*) FROM files WHERE volume_id = ?1");
            Statement archives(db, "SELECT 1 FROM archives WHERE volume_id = ?1 AND path <> ''");
            root.files = files.Bind(1, volume.id).Step() ? files.Int(0) : 0;
            root.archives = archives.Bind(1, volume.id).Step();
        } catch (const DatabaseError&) {
            // What it held is not known: it is read again all the same.
        }
        const VolumePlace place = PlaceOf(volume, tables);
        if (place.Present()) {
            root.path = place.path;
            plan.present.push_back(std::move(root));
        } else {
            plan.absent.push_back(std::move(root));
        }
    }
    return plan;
}

std::string RebuildCatalogue(const std::string& path, const RebuildPlan& plan, int busyTimeoutMs,
                             const std::function<void(CatalogueForWriting& fresh, const RebuildRoot& root)>& add)
{
    const std::string fresh = path + ".rebuilt-" + std::to_string(::getpid());
    RemoveCatalogueFiles(fresh); // left by a krz of the same number that was ended here
    try {
        CatalogueForWriting catalogue(fresh, busyTimeoutMs);
        for (const RebuildRoot& root : plan.present)
            add(catalogue, root);
        catalogue.Place(); // also when nothing could be added: the rebuilt catalogue is empty then
    } catch (...) {
        // Unwinding has already destroyed `catalogue`, so its files are removed after it is gone.
        RemoveCatalogueFiles(fresh);
        throw;
    }
    const std::string kept = Unused(path, ".damaged");
    struct stat wal {};
    if (::stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size == 0)
        ::unlink((path + "-wal").c_str()); // nothing in it
    // The WAL may hold commits the database file lacks, and SQLite finds it by name, so it follows
    // the old database and must not stay beside the new one.
    Rename(path + "-wal", kept + "-wal");
    ::unlink((path + "-shm").c_str());
    Rename(path, kept);
    Rename(fresh, path);
    return kept;
}
