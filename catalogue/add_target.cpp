#include "catalogue/add_target.h"

#include "archive/archive_names.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/disc_label.h"
#include "catalogue/sqlite_db.h"
#include "platform/file_stamp.h"
#include "platform/path_rules.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

// "a/b" below "a" is "b"; null when it does not lie below it.
std::optional<std::string> Below(const std::string& path, const std::string& dir)
{
    if (dir.empty())
        return path;
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/')
        return path.substr(dir.size() + 1);
    return std::nullopt;
}

// The same for absolute paths: "/a/b" below "/" is "a/b".
std::optional<std::string> BelowAbsolute(const std::string& path, const std::string& dir)
{
    if (dir == "/")
        return path.size() > 1 ? std::optional<std::string>(path.substr(1)) : std::nullopt;
    return Below(path, dir);
}

// A catalogued volume as an add meets it.
struct Met {
    std::int64_t id = 0;
    std::string name;
    std::int64_t files = 0;
};

Met MetVolume(Database& db, std::int64_t id)
{
    Statement row(db, "SELECT name, (SELECT count(*) FROM files WHERE volume_id = ?1) FROM volumes WHERE id = ?1");
    row.Bind(1, id).Step();
    return {id, row.String(0), row.Int(1)};
}

// The part of a catalogued directory volume that holds the image at `root`
// as an archive (the volume's add read it, with --archives), if any.
std::optional<AddTarget> HolderOfImage(Database& db, const AddedRoot& root, const SystemTables& tables)
{
    const std::filesystem::path image(root.path);
    const VolumeIdentity folder = IdentifyVolume(image.parent_path().string(), tables);
    const std::string fsPath = JoinPath(folder.fsPath, image.filename().string());
    Statement volumes(db, "SELECT id, fs_path FROM volumes WHERE uuid = ?1 AND kind = 'directory'");
    Statement archive(db, "SELECT 1 FROM archives WHERE volume_id = ?1 AND path = ?2");
    volumes.Bind(1, folder.uuid);
    while (volumes.Step()) {
        const auto below = BelowAbsolute(fsPath, volumes.String(1));
        if (below && archive.Bind(1, volumes.Int(0)).BindBytes(2, *below).Step())
            return AddTarget{volumes.Int(0), *below, false};
        archive.Reset();
    }
    return std::nullopt;
}

// A disc known by its UUID, added before from another image that is still
// there and still that disc: a copy, or another disc with the same serial.
void SameDiscElsewhere(Database& db, const AddedRoot& root, std::int64_t volume, AddSummary& summary)
{
    Statement before(db, "SELECT root, kind FROM volumes WHERE id = ?1");
    before.Bind(1, volume).Step();
    const std::string other = before.String(0);
    struct stat info {};
    if (root.image && !root.identity.uuid.empty() && before.Bytes(1) == "image" && other != root.path &&
        ::stat(other.c_str(), &info) == 0 && ReadDiscLabel(other).uuid == root.identity.uuid)
        summary.sameDiscAs = other;
}

// The images added on their own from below the directory `root`: read by
// this add (and so folded into its volume) only with --archives, and only
// those a sweep takes by their names; the others are kept as they are.
void ImagesBelow(Database& db, const AddedRoot& root, const AddOptions& options, std::vector<std::int64_t>& folded,
                 AddSummary& summary)
{
    Statement images(db, "SELECT id, root FROM volumes WHERE kind = 'image'");
    std::vector<std::pair<std::int64_t, bool>> met; // each image, and whether this add reads it
    while (images.Step()) {
        const std::string image = images.String(1);
        if (image == root.path || !PathContains(root.path, image))
            continue;
        struct stat info {};
        met.emplace_back(images.Int(0), options.sweep.archives && IsArchiveName(LastComponent(image)) &&
                                            ::stat(image.c_str(), &info) == 0);
    }
    for (const auto& [volume, read] : met) {
        if (read) {
            folded.push_back(volume);
        } else {
            const Met kept = MetVolume(db, volume);
            summary.keptVolumes.push_back({kept.name, kept.files});
        }
    }
}

} // namespace

AddedRoot Examine(const std::string& given, const SystemTables& tables)
{
    std::error_code error;
    AddedRoot root;
    root.path = std::filesystem::canonical(given, error).string();
    struct stat info {};
    if (error || ::stat(root.path.c_str(), &info) != 0)
        throw std::system_error(error ? error : std::error_code(errno, std::generic_category()), given);
    root.image = !S_ISDIR(info.st_mode);
    root.modifiedNs = Nanoseconds(info.st_mtim);
    if (root.image) {
        // A disc image is the disc it holds: known by its file system's UUID
        // where it has one, so that a copy of it, or the disc mounted, is
        // the same volume; else by the image's path.
        const DiscLabel disc = ReadDiscLabel(root.path);
        root.identity.uuid = disc.uuid;
        root.identity.label = disc.label;
        root.identity.fsPath = disc.uuid.empty() ? root.path : "/";
        root.identity.wholeFileSystem = true;
        root.identity.size = info.st_size;
    } else {
        root.identity = IdentifyVolume(root.path, tables);
    }
    return root;
}

AddTarget FindTarget(Database& db, CatalogueRecords& records, const AddedRoot& root, const AddOptions& options,
                  AddSummary& summary)
{
    const VolumeIdentity& id = root.identity;
    if (root.image) {
        if (const auto holder = HolderOfImage(db, root, options.tables))
            return *holder;
    }
    Statement sameDisc(db, "SELECT id, fs_path, kind FROM volumes WHERE uuid = ?1");
    sameDisc.Bind(1, id.uuid);
    std::optional<AddTarget> target;
    std::size_t holderLength = 0;
    std::vector<std::int64_t> folded;
    while (sameDisc.Step()) {
        const std::string fsPath = sameDisc.String(1);
        if (fsPath == id.fsPath) {
            target = AddTarget{sameDisc.Int(0), "", true};
            holderLength = std::string::npos;
            SameDiscElsewhere(db, root, target->volumeId, summary);
        } else if (root.image || sameDisc.String(2) != "directory") {
            continue;
        } else if (const auto below = BelowAbsolute(id.fsPath, fsPath); below && fsPath.size() >= holderLength) {
            target = AddTarget{sameDisc.Int(0), *below, false};
            holderLength = fsPath.size();
        } else if (BelowAbsolute(fsPath, id.fsPath)) {
            folded.push_back(sameDisc.Int(0));
        }
    }
    if (!root.image)
        ImagesBelow(db, root, options, folded, summary);
    for (const std::int64_t volume : folded) {
        const Met met = MetVolume(db, volume);
        summary.removedVolumes.push_back({met.name, met.files});
        records.DeleteVolume(volume);
    }
    if (target)
        return *target;
    if (root.image && !id.uuid.empty()) {
        // An image that a krz before known by their UUIDs keyed by its path: the same volume.
        Statement byPath(db, "UPDATE volumes SET uuid = ?1, fs_path = ?2 WHERE uuid = '' AND fs_path = ?3 RETURNING id");
        if (byPath.Bind(1, id.uuid).BindBytes(2, id.fsPath).BindBytes(3, root.path).Step())
            return {byPath.Int(0), "", true};
    }
    Statement insert(db, "INSERT INTO volumes (name, uuid, label, fs_path, root, kind, size, modified_ns, swept_at) "
                         "VALUES ('', ?1, '', ?2, '', ?3, 0, 0, 0)");
    insert.Bind(1, id.uuid).Bind(2, id.fsPath).Bind(3, root.image ? "image" : "directory").Run();
    return {db.LastInsertId(), "", true};
}

void UpdateVolume(Database& db, const AddedRoot& root, const AddTarget& target)
{
    if (!target.whole) {
        Statement swept(db, "UPDATE volumes SET swept_at = ?2 WHERE id = ?1");
        swept.Bind(1, target.volumeId).Bind(2, static_cast<std::int64_t>(std::time(nullptr))).Run();
        return;
    }
    const VolumeIdentity& id = root.identity;
    // The name the user knows the disc by: its label, else the folder's or image's own name.
    const std::string name = id.wholeFileSystem && !id.label.empty() ? id.label : LastComponent(root.path);
    Statement update(db, "UPDATE volumes SET name = ?2, label = ?3, root = ?4, kind = ?5, size = ?6, modified_ns = ?7, "
                         "swept_at = ?8 WHERE id = ?1");
    update.Bind(1, target.volumeId).BindBytes(2, name).BindBytes(3, id.label).BindBytes(4, root.path);
    update.Bind(5, root.image ? "image" : "directory").Bind(6, id.size).Bind(7, root.modifiedNs);
    update.Bind(8, static_cast<std::int64_t>(std::time(nullptr))).Run();
}
