#include "catalogue/catalogue_add.h"

#include "catalogue/catalogue_records.h"
#include "catalogue/sqlite_db.h"
#include "platform/path_rules.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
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

struct Known {
    std::int64_t id = 0;
    FileStamp stamp;
    bool failed = false; // catalogued with an error: read it again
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
    Add(Database& db, const std::string& root, const AddOptions& options, const Target& target)
        : db_(db), root_(root), options_(options), target_(target), records_(db)
    {
        ReadKnown();
    }

    bool Unchanged(SweptEntry::Kind kind, const std::string& path, const FileStamp& stamp) const override
    {
        const auto& known = kind == SweptEntry::Kind::archive ? archives_ : files_;
        const auto it = known.find(Join(target_.prefix, path));
        return it != known.end() && !it->second.failed && it->second.stamp == stamp;
    }

    void Take(SweptEntry& entry) override
    {
        const std::string path = Join(target_.prefix, entry.path);
        switch (entry.kind) {
        case SweptEntry::Kind::file:
            if (!seen_.insert(path).second)
                return;
            if (!entry.read) {
                ++summary_.unchanged;
                return;
            }
            ++summary_.read;
            if (const auto it = files_.find(path); it != files_.end())
                records_.DeleteFile(it->second.id);
            records_.InsertFile(target_.volumeId, path, std::nullopt, entry);
            break;
        case SweptEntry::Kind::archive:
            TakeArchive(path, entry);
            break;
        case SweptEntry::Kind::member:
            if (archive_ && seen_.insert(path).second)
                records_.InsertFile(target_.volumeId, path, archive_, entry);
            break;
        case SweptEntry::Kind::unreadable:
            kept_.push_back(path);
            break;
        case SweptEntry::Kind::error:
            break;
        }
        if (!entry.error.empty() && options_.unreadable)
            options_.unreadable(Shown(entry.path), entry.error);
    }

    AddSummary Finish()
    {
        for (const auto& [path, known] : files_)
            if (!seen_.contains(path) && !Kept(path)) {
                records_.DeleteFile(known.id);
                ++summary_.removed;
            }
        for (const auto& [path, known] : archives_)
            if (!seenArchives_.contains(path) && !Kept(path))
                records_.DeleteArchive(known.id);
        records_.ForgetUnusedNames();
        Statement totals(db_, "SELECT count(*), total(object_count) FROM files WHERE volume_id = ?1");
        totals.Bind(1, target_.volumeId).Step();
        summary_.files = totals.Int(0);
        summary_.objects = totals.Int(1);
        return summary_;
    }

private:
    void ReadKnown()
    {
        Statement files(db_, "SELECT id, path, size, modified_ns, inode, error IS NOT NULL FROM files "
                             "WHERE volume_id = ?1 AND archive_id IS NULL");
        files.Bind(1, target_.volumeId);
        while (files.Step())
            if (Below(files.String(1), target_.prefix) || files.Bytes(1) == target_.prefix)
                files_[files.String(1)] = {files.Int(0), {files.Int(2), files.Int(3), static_cast<std::uint64_t>(files.Int(4))},
                                           files.Int(5) != 0};
        Statement archives(db_, "SELECT id, path, size, modified_ns, inode, error IS NOT NULL FROM archives "
                                "WHERE volume_id = ?1");
        archives.Bind(1, target_.volumeId);
        while (archives.Step())
            if (Below(archives.String(1), target_.prefix) || archives.Bytes(1) == target_.prefix)
                archives_[archives.String(1)] = {archives.Int(0),
                                                 {archives.Int(2), archives.Int(3), static_cast<std::uint64_t>(archives.Int(4))},
                                                 archives.Int(5) != 0};
    }

    void TakeArchive(const std::string& path, const SweptEntry& entry)
    {
        archive_.reset();
        seenArchives_.insert(path);
        const auto known = archives_.find(path);
        if (!entry.read) {
            ++summary_.unchanged;
            return;
        }
        ++summary_.read;
        if (!entry.error.empty() && known != archives_.end()) {
            kept_.push_back(path); // what was read of it before stays
            return;
        }
        if (known != archives_.end())
            records_.DeleteArchive(known->second.id);
        const std::int64_t id = records_.InsertArchive(target_.volumeId, path, entry);
        if (entry.error.empty())
            archive_ = id;
    }

    // Below a directory or archive that could not be read this time.
    bool Kept(const std::string& path) const
    {
        for (const std::string& dir : kept_)
            if (path == dir || Below(path, dir))
                return true;
        return false;
    }

    std::string Shown(const std::string& path) const { return path.empty() ? root_ : JoinPath(root_, path); }

    Database& db_;
    std::string root_;
    const AddOptions& options_;
    Target target_;
    CatalogueRecords records_;
    std::unordered_map<std::string, Known> files_;    // catalogued before this add, below the prefix
    std::unordered_map<std::string, Known> archives_;
    std::unordered_set<std::string> seen_;            // files found in this sweep
    std::unordered_set<std::string> seenArchives_;
    std::vector<std::string> kept_;
    std::optional<std::int64_t> archive_; // of the members that follow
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
    root.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (root.image) {
        root.identity.fsPath = root.path;
        root.identity.size = info.st_size;
    } else {
        root.identity = IdentifyVolume(root.path, tables);
    }
    return root;
}

// The volume the root belongs to, made when there is none; catalogued
// volumes inside the root are folded into it.
Target FindTarget(Database& db, CatalogueRecords& records, const Root& root)
{
    const VolumeIdentity& id = root.identity;
    Statement sameDisc(db, "SELECT id, fs_path FROM volumes WHERE uuid = ?1");
    sameDisc.Bind(1, id.uuid);
    std::optional<Target> holder;
    std::size_t holderLength = 0;
    std::vector<std::int64_t> inside;
    while (sameDisc.Step()) {
        const std::string fsPath = sameDisc.String(1);
        if (fsPath == id.fsPath)
            return {sameDisc.Int(0), "", true};
        if (const auto below = BelowAbsolute(id.fsPath, fsPath); below && fsPath.size() >= holderLength) {
            holder = Target{sameDisc.Int(0), *below, false};
            holderLength = fsPath.size();
        } else if (BelowAbsolute(fsPath, id.fsPath)) {
            inside.push_back(sameDisc.Int(0));
        }
    }
    if (holder)
        return *holder;
    for (const std::int64_t volume : inside)
        records.DeleteVolume(volume);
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
    const std::string name = id.wholeFileSystem && !id.label.empty() ? id.label : root.path;
    Statement update(db, "UPDATE volumes SET name = ?2, label = ?3, root = ?4, size = ?5, modified_ns = ?6, "
                         "swept_at = ?7 WHERE id = ?1");
    update.Bind(1, target.volumeId).BindBytes(2, name).BindBytes(3, id.label).BindBytes(4, root.path);
    update.Bind(5, id.size).Bind(6, root.modifiedNs).Bind(7, static_cast<std::int64_t>(std::time(nullptr))).Run();
}

} // namespace

AddSummary AddRoot(Database& db, const std::string& given, const AddOptions& options)
{
    const Root root = Examine(given, options.tables);
    WriteTransaction transaction(db);
    Target target;
    {
        CatalogueRecords records(db);
        target = FindTarget(db, records, root);
        records.ForgetUnusedNames();
    }
    Add add(db, root.path, options, target);
    SweepForCatalogue(root.path, options.sweep, add);
    AddSummary summary = add.Finish();
    UpdateVolume(db, root, target);
    Statement name(db, "SELECT name FROM volumes WHERE id = ?1");
    name.Bind(1, target.volumeId).Step();
    summary.volume = name.String(0);
    transaction.Commit();
    return summary;
}
