#include "catalogue/catalogue_add.h"

#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_writer.h"
#include "catalogue/disc_label.h"
#include "catalogue/known_files.h"
#include "catalogue/sqlite_db.h"
#include "archive/archive_names.h"
#include "platform/path_rules.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace {

// Where the root's entries go: a volume, and the path inside it under
// which the root's entries lie ("" for the volume's own root).
struct Target {
    std::int64_t volumeId = 0;
    std::string prefix;
    bool whole = true; // the root is the volume's root
};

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

std::string Join(const std::string& prefix, const std::string& path)
{
    return prefix.empty() ? path : path.empty() ? prefix : prefix + "/" + path;
}

class Add : public CatalogueSweepVisitor {
public:
    Add(Database& db, CatalogueRecords& records, const std::string& root, const AddOptions& options,
        const Target& target)
        : db_(db), records_(records), root_(root), options_(options), target_(target)
    {
        files_.Read(db_, KnownFiles::Of::files, target_.volumeId, target_.prefix);
        archives_.Read(db_, KnownFiles::Of::archives, target_.volumeId, target_.prefix);
        members_.Read(db_, KnownFiles::Of::members, target_.volumeId, target_.prefix);
    }

    bool Unchanged(SweptEntry::Kind kind, const std::string& path, const FileStamp& stamp) const override
    {
        const KnownFiles& known = kind == SweptEntry::Kind::archive ? archives_ : files_;
        const KnownFile* it = target_.prefix.empty() ? known.Find(path) : known.Find(Join(target_.prefix, path));
        return it && it->Unchanged(stamp);
    }

    void Take(SweptEntry& entry) override
    {
        db_.PassGate(false); // a catalogue found damaged meanwhile ends the add
        if (!entry.error.empty() && options_.unreadable)
            options_.unreadable(Shown(entry.path), entry.error);
        std::string path = target_.prefix.empty() ? std::move(entry.path) : Join(target_.prefix, entry.path);
        switch (entry.kind) {
        case SweptEntry::Kind::file: {
            bool before = false;
            const KnownFile* known = files_.See(path, before);
            if (before)
                return;
            if (!entry.read) {
                ++summary_.unchanged;
                return;
            }
            ++summary_.read;
            if (known)
                Write(CatalogueWrite::Kind::deleteFile, {}, known->id, {});
            members_.Replace(path);
            Write(CatalogueWrite::Kind::file, std::move(path), 0, std::move(entry));
            break;
        }
        case SweptEntry::Kind::archive:
            TakeArchive(std::move(path), entry);
            break;
        case SweptEntry::Kind::member: {
            // An archive may hold two members of one name; the first is kept.
            // (Files on disk come once each: no directory lists a name twice,
            // and the sweep enters no directory twice.)
            if (!writingMembers_ || !memberPaths_.insert(path).second)
                break;
            bool before = false;
            members_.See(path, before);
            files_.Replace(path);
            ++summary_.read;
            Write(CatalogueWrite::Kind::member, std::move(path), 0, std::move(entry));
            break;
        }
        case SweptEntry::Kind::unreadable:
            kept_.push_back(std::move(path));
            break;
        case SweptEntry::Kind::error:
            break;
        }
    }

    // Writes what the sweep found (on a thread of its own from here until
    // the sweep's end), so that the sweep does not wait for the database.
    void Start() { writer_.emplace(records_, target_.volumeId); }

    AddSummary Finish()
    {
        writer_->Finish();
        writer_.reset();
        for (std::size_t i = 0; i < files_.Size(); ++i)
            if (!files_.Seen(i) && !Kept(files_.Path(i))) {
                records_.DeleteFile(files_.At(i).id);
                summary_.removed += !files_.Replaced(i);
            }
        if (!options_.sweep.archives)
            KeepArchivesNotRead();
        for (std::size_t i = 0; i < archives_.Size(); ++i)
            if (!archives_.Seen(i) && !Kept(archives_.Path(i)))
                records_.DeleteArchive(archives_.At(i).id); // with its members, counted below
        // A member not given again went with its archive, unless the
        // archive was not read (unchanged) or could not be read (kept).
        for (std::size_t i = 0; i < members_.Size(); ++i) {
            if (members_.Seen(i) || members_.Replaced(i))
                continue;
            if (unchangedArchives_.count(members_.At(i).archive) || Kept(members_.Path(i)))
                ++summary_.unchanged;
            else
                ++summary_.removed;
        }
        records_.WriteLists();
        Statement totals(db_, "SELECT count(*), total(object_count) FROM files WHERE volume_id = ?1");
        totals.Bind(1, target_.volumeId).Step();
        summary_.files = totals.Int(0);
        summary_.objects = totals.Int(1);
        return std::move(summary_);
    }

private:
    void Write(CatalogueWrite::Kind kind, std::string path, std::int64_t id, SweptEntry entry)
    {
        writer_->Write({kind, std::move(path), id, std::move(entry)});
    }

    void TakeArchive(std::string path, SweptEntry& entry)
    {
        writingMembers_ = false;
        memberPaths_.clear();
        bool before = false;
        const KnownFile* known = archives_.See(path, before);
        if (!entry.read) {
            if (known)
                unchangedArchives_.insert(known->id);
            return;
        }
        if (!entry.error.empty() && known) {
            kept_.push_back(std::move(path)); // what was read of it before stays
            return;
        }
        if (known)
            Write(CatalogueWrite::Kind::deleteArchive, {}, known->id, {});
        writingMembers_ = entry.error.empty();
        Write(CatalogueWrite::Kind::archive, std::move(path), 0, std::move(entry));
    }

    // An add without --archives passes archives by: those an add with it
    // catalogued stay as they were while their files are there.
    void KeepArchivesNotRead()
    {
        for (std::size_t i = 0; i < archives_.Size(); ++i) {
            const std::string_view path = archives_.Path(i);
            if (archives_.Seen(i) || Kept(path))
                continue;
            struct stat info {};
            const std::string onDisk = JoinPath(root_, path.substr(std::min(path.size(), target_.prefix.size() + !target_.prefix.empty())));
            if (::stat(onDisk.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue; // gone, or inside another archive
            kept_.emplace_back(path);
            AddSummary::Volume& archive = summary_.keptArchives.emplace_back();
            archive.name = onDisk;
            for (std::size_t m = 0; m < members_.Size(); ++m)
                archive.files += Within(members_.Path(m), path);
        }
    }

    // Below a directory or archive that could not be read this time.
    bool Kept(std::string_view path) const
    {
        for (const std::string& dir : kept_)
            if (Within(path, dir))
                return true;
        return false;
    }

    std::string Shown(const std::string& path) const { return path.empty() ? root_ : JoinPath(root_, path); }

    Database& db_;
    CatalogueRecords& records_;
    std::string root_;
    const AddOptions& options_;
    Target target_;
    KnownFiles files_;    // catalogued before this add, below the prefix
    KnownFiles archives_;
    KnownFiles members_;
    std::unordered_set<std::int64_t> unchangedArchives_; // known archives not read again
    std::vector<std::string> kept_;
    bool writingMembers_ = false; // the members that follow are written
    std::unordered_set<std::string> memberPaths_; // of the archive given last
    std::optional<CatalogueWriter> writer_;
    AddSummary summary_;
};

struct Root {
    std::string path; // absolute, without links
    bool image = false;
    VolumeIdentity identity;
    std::int64_t modifiedNs = 0;
};

Root Examine(const std::string& given, const SystemTables& tables)
{
    std::error_code error;
    Root root;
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
std::optional<Target> HolderOfImage(Database& db, const Root& root, const SystemTables& tables)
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
            return Target{volumes.Int(0), *below, false};
        archive.Reset();
    }
    return std::nullopt;
}

// A disc known by its UUID, added before from another image that is still
// there and still that disc: a copy, or another disc with the same serial.
void SameDiscElsewhere(Database& db, const Root& root, std::int64_t volume, AddSummary& summary)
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
void ImagesBelow(Database& db, const Root& root, const AddOptions& options, std::vector<std::int64_t>& folded,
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

// The volume the root belongs to, made when there is none. Catalogued
// volumes inside the root are folded into it (directories, and images the
// add reads) or kept as their own (images it does not), as the summary says.
Target FindTarget(Database& db, CatalogueRecords& records, const Root& root, const AddOptions& options,
                  AddSummary& summary)
{
    const VolumeIdentity& id = root.identity;
    if (root.image) {
        if (const auto holder = HolderOfImage(db, root, options.tables))
            return *holder;
    }
    Statement sameDisc(db, "SELECT id, fs_path, kind FROM volumes WHERE uuid = ?1");
    sameDisc.Bind(1, id.uuid);
    std::optional<Target> target;
    std::size_t holderLength = 0;
    std::vector<std::int64_t> folded;
    while (sameDisc.Step()) {
        const std::string fsPath = sameDisc.String(1);
        if (fsPath == id.fsPath) {
            target = Target{sameDisc.Int(0), "", true};
            holderLength = std::string::npos;
            SameDiscElsewhere(db, root, target->volumeId, summary);
        } else if (root.image || sameDisc.String(2) != "directory") {
            continue;
        } else if (const auto below = BelowAbsolute(id.fsPath, fsPath); below && fsPath.size() >= holderLength) {
            target = Target{sameDisc.Int(0), *below, false};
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

void UpdateVolume(Database& db, const Root& root, const Target& target)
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

} // namespace

AddSummary AddRoot(Database& db, const std::string& given, const AddOptions& options)
{
    const Root root = Examine(given, options.tables);
    WriteTransaction transaction(db);
    CatalogueRecords records(db);
    AddSummary volumes;
    const Target target = FindTarget(db, records, root, options, volumes);
    Add add(db, records, root.path, options, target);
    add.Start();
    SweepForCatalogue(root.path, options.sweep, add);
    AddSummary summary = add.Finish();
    summary.removedVolumes = std::move(volumes.removedVolumes);
    summary.keptVolumes = std::move(volumes.keptVolumes);
    summary.sameDiscAs = std::move(volumes.sameDiscAs);
    UpdateVolume(db, root, target);
    Statement name(db, "SELECT name FROM volumes WHERE id = ?1");
    name.Bind(1, target.volumeId).Step();
    summary.volume = name.String(0);
    transaction.Commit();
    return summary;
}
