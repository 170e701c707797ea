#include "catalogue/catalogue_volumes.h"

#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/sqlite_db.h"

#include <sys/stat.h>

namespace {

constexpr const char* kVolumes =
    "SELECT v.id, v.name, v.uuid, v.label, v.fs_path, v.root, v.kind, v.swept_at, "
    "(SELECT count(*) FROM files WHERE volume_id = v.id), "
    "(SELECT total(object_count) FROM files WHERE volume_id = v.id) FROM volumes v ";

CataloguedVolume Row(const Statement& row)
{
    CataloguedVolume volume;
    volume.id = row.Int(0);
    volume.name = row.String(1);
    volume.uuid = row.String(2);
    volume.label = row.String(3);
    volume.fsPath = row.String(4);
    volume.root = row.String(5);
    volume.kind = row.String(6);
    volume.sweptAt = row.Int(7);
    volume.files = row.Int(8);
    volume.objects = row.Int(9);
    return volume;
}

std::optional<std::string> MountedAt(const CataloguedVolume& volume, const SystemTables& tables)
{
    if (volume.kind == "image") {
        struct stat info {};
        return ::stat(volume.fsPath.c_str(), &info) == 0 ? std::optional<std::string>(volume.fsPath) : std::nullopt;
    }
    return LocateVolume(volume.uuid, volume.fsPath, tables);
}

} // namespace

std::vector<CataloguedVolume> ListVolumes(Database& db, const SystemTables& tables)
{
    std::vector<CataloguedVolume> volumes;
    Statement rows(db, (std::string(kVolumes) + "ORDER BY v.name, v.id").c_str());
    while (rows.Step()) {
        volumes.push_back(Row(rows));
        volumes.back().mountedAt = MountedAt(volumes.back(), tables);
    }
    return volumes;
}

std::unordered_map<std::int64_t, ListedVolume> ListedVolumes(Database& db)
{
    std::unordered_map<std::int64_t, ListedVolume> volumes;
    Statement rows(db, "SELECT id, name FROM volumes ORDER BY name, id");
    for (std::size_t rank = 0; rows.Step(); ++rank)
        volumes[rows.Int(0)] = {rank, rows.String(1)};
    return volumes;
}

std::vector<std::int64_t> VolumesNamed(Database& db, const std::string& name)
{
    std::vector<std::int64_t> ids;
    Statement rows(db, "SELECT id FROM volumes WHERE CAST(id AS TEXT) = ?1 OR name = ?1 OR label = ?1 OR uuid = ?1 "
                       "OR root = ?1 ORDER BY id");
    rows.BindBytes(1, name);
    while (rows.Step())
        ids.push_back(rows.Int(0));
    if (ids.empty())
        throw CatalogueError("no volume " + name + " in the catalogue (see `krz catalogue list`)");
    return ids;
}

CataloguedVolume RemoveVolume(Database& db, const std::string& name)
{
    WriteTransaction transaction(db);
    const std::vector<std::int64_t> ids = VolumesNamed(db, name);
    if (ids.size() > 1) {
        std::string numbers;
        for (const std::int64_t id : ids)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(id);
        throw CatalogueError(name + " names " + std::to_string(ids.size()) + " volumes (" + numbers +
                             "): give the number of the one to remove");
    }
    Statement row(db, (std::string(kVolumes) + "WHERE v.id = ?1").c_str());
    row.Bind(1, ids.front()).Step();
    CataloguedVolume volume = Row(row);
    row.Reset();
    CatalogueRecords records(db);
    records.DeleteVolume(volume.id);
    records.WriteLists();
    transaction.Commit();
    return volume;
}
