/*
 * Lists the catalogue's volumes, finds where each can be read now, turns what a user typed into
 * volume ids, and removes a volume. Listing and removal read the same columns through Row, by
 * position. A place is never stored: PlaceOf works it out from the mounted file systems and, for
 * images, from the file itself. Removal does its lookup, reading and deletion in one write
 * transaction, so the id it found still means the same volume when it is deleted.
 */
#include "catalogue/catalogue_volumes.h"

#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/disc_label.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Row reads these columns by number, so a change of order here must be made there and in
// kVolumesAlone too. For a volume without files total() gives 0, where sum() would give NULL.
constexpr const char* kVolumes =
    "SELECT v.id, v.name, v.uuid, v.label, v.fs_path, v.root, v.kind, v.swept_at, "
    "(SELECT count(*) FROM files WHERE volume_id = v.id), "
    "(SELECT total(object_count) FROM files WHERE volume_id = v.id), v.size FROM volumes v ";
// The two zeros keep the later columns in place while sparing two subqueries per volume.
constexpr const char* kVolumesAlone =
    "SELECT v.id, v.name, v.uuid, v.label, v.fs_path, v.root, v.kind, v.swept_at, 0, 0, v.size FROM volumes v ";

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
    volume.size = row.Int(10);
    return volume;
}

} // namespace

VolumePlace PlaceOf(const CataloguedVolume& volume, const SystemTables& tables)
{
    // An image without a UUID has nothing to be recognised by once mounted, so only its file is
    // tried. With a UUID, being mounted wins over the image file.
    if (volume.kind != "image" || !volume.uuid.empty())
        if (const auto mounted = LocateVolume(volume.uuid, volume.fsPath, tables))
            return {VolumePlace::Kind::mounted, *mounted};
    if (volume.kind != "image")
        return {};
    struct stat info {};
    // The disc is probed only when a regular file is there and a UUID is known. A probe that fails
    // gives an empty UUID, which cannot match, so the volume counts as absent.
    const bool there = ::stat(volume.root.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                       (volume.uuid.empty() || ReadDiscLabel(volume.root).uuid == volume.uuid);
    // The path is kept for an absent image too: PlaceText tells "not found" from "not mounted" by
    // it.
    return {there ? VolumePlace::Kind::image : VolumePlace::Kind::absent, volume.root};
}

std::string PlaceText(const VolumePlace& place)
{
    const std::string path = ShownName(place.path, ShownFor::terminal);
    switch (place.kind) {
    case VolumePlace::Kind::mounted:
        return "mounted at " + path;
    case VolumePlace::Kind::image:
        return "image " + path;
    case VolumePlace::Kind::absent:
        break;
    }
    return place.path.empty() ? "not mounted" : "image " + path + " not found";
}

void ReadVolumes(Database& db, bool counts, std::vector<CataloguedVolume>& volumes)
{
    Statement rows(db, (std::string(counts ? kVolumes : kVolumesAlone) + "ORDER BY v.name, v.id").c_str());
    while (rows.Step())
        volumes.push_back(Row(rows));
}

std::vector<CataloguedVolume> ListVolumes(Database& db, const SystemTables& tables)
{
    std::vector<CataloguedVolume> volumes;
    ReadVolumes(db, true, volumes);
    for (CataloguedVolume& volume : volumes)
        volume.place = PlaceOf(volume, tables);
    return volumes;
}

std::unordered_map<std::int64_t, ListedVolume> ListedVolumes(Database& db)
{
    std::unordered_map<std::int64_t, ListedVolume> volumes;
    Statement rows(db, "SELECT id, name FROM volumes ORDER BY name, id");
    // The map has no order of its own, so the rank keeps the query's: A (id 4) and B (id 2) get 0
    // and 1.
    for (std::size_t rank = 0; rows.Step(); ++rank)
        volumes[rows.Int(0)] = {rank, rows.String(1)};
    return volumes;
}

std::vector<std::int64_t> VolumesNamed(Database& db, const std::string& name)
{
    std::error_code error;
    // With an error code this does not throw for a name that is no existing path; `error` then
    // keeps the empty result from being compared.
    const std::string path = std::filesystem::canonical(name, error).string();
    std::vector<std::int64_t> ids;
    Statement rows(db, "SELECT id, name, label, uuid, root, kind FROM volumes ORDER BY id");
    while (rows.Step()) {
        const std::string_view root = rows.Bytes(4);
        const bool image = rows.Bytes(5) == "image";
        // One match is enough, and a volume is added once however many fit. Typing 3 finds volume
        // 3 and also a volume called "3". Empty labels and UUIDs are left out, or an empty name
        // would match them.
        if (std::to_string(rows.Int(0)) == name || SameFolded(rows.Bytes(1), name) ||
            (!rows.Bytes(2).empty() && SameFolded(rows.Bytes(2), name)) ||
            (!rows.Bytes(3).empty() && SameFolded(rows.Bytes(3), name)) || root == name ||
            (!error && root == path) || (image && LastComponent(root) == name))
            ids.push_back(rows.Int(0));
    }
    if (ids.empty())
        throw CatalogueError("no volume " + ShownName(name, ShownFor::terminal) +
                             " in the catalogue (see `krz catalogue list`)");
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
        throw CatalogueError(ShownName(name, ShownFor::terminal) + " names " + std::to_string(ids.size()) +
                             " volumes (" + numbers + "): give the number of the one to remove");
    }
    // Read before the deletion, so that the caller gets the volume with the counts it had.
    Statement row(db, (std::string(kVolumes) + "WHERE v.id = ?1").c_str());
    row.Bind(1, ids.front()).Step();
    CataloguedVolume volume = Row(row);
    row.Reset();
    CatalogueRecords records(db);
    records.DeleteVolume(volume.id);
    // Has to come before the commit, so that the lists change together with the rows they refer
    // to.
    records.WriteLists();
    transaction.Commit();
    return volume;
}
