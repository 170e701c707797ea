#include "catalogue/catalogue_add.h"

#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_writer.h"
#include "catalogue/known_files.h"
#include "catalogue/sqlite_db.h"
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
        ReadKnown();
    }

    bool Unchanged(SweptEntry::Kind kind, const std::string& path, const FileStamp& stamp) const override
    {
        const KnownFiles& known = kind == SweptEntry::Kind::archive ? archives_ : files_;
        const KnownFile* it = target_.prefix.empty() ? known.Find(path) : known.Find(Join(target_.prefix, path));
        return it && it->Unchanged(stamp);
    }

    void Take(SweptEntry& entry) override
    {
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
            Write(CatalogueWrite::Kind::file, std::move(path), 0, std::move(entry));
            break;
        }
        case SweptEntry::Kind::archive:
            TakeArchive(std::move(path), entry);
            break;
        case SweptEntry::Kind::member:
            // An archive may hold two members of one name; the first is kept.
            // (Files on disk come once each: no directory lists a name twice,
            // and the sweep enters no directory twice.)
            if (members_ && memberPaths_.insert(path).second)
                Write(CatalogueWrite::Kind::member, std::move(path), 0, std::move(entry));
            break;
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
                ++summary_.removed;
            }
        for (std::size_t i = 0; i < archives_.Size(); ++i)
            if (!archives_.Seen(i) && !Kept(archives_.Path(i)))
                records_.DeleteArchive(archives_.At(i).id);
        records_.WriteLists();
        Statement totals(db_, "SELECT count(*), total(object_count) FROM files WHERE volume_id = ?1");
        totals.Bind(1, target_.volumeId).Step();
        summary_.files = totals.Int(0);
        summary_.objects = totals.Int(1);
        return summary_;
    }

private:
    void ReadKnown()
    {
        files_.Read(db_, "files", target_.volumeId, target_.prefix);
        archives_.Read(db_, "archives", target_.volumeId, target_.prefix);
    }

    void Write(CatalogueWrite::Kind kind, std::string path, std::int64_t id, SweptEntry entry)
    {
        writer_->Write({kind, std::move(path), id, std::move(entry)});
    }

    void TakeArchive(std::string path, SweptEntry& entry)
    {
        members_ = false;
        memberPaths_.clear();
        bool before = false;
        const KnownFile* known = archives_.See(path, before);
        if (!entry.read) {
            ++summary_.unchanged;
            return;
        }
        ++summary_.read;
        if (!entry.error.empty() && known) {
            kept_.push_back(std::move(path)); // what was read of it before stays
            return;
        }
        if (known)
            Write(CatalogueWrite::Kind::deleteArchive, {}, known->id, {});
        members_ = entry.error.empty();
        Write(CatalogueWrite::Kind::archive, std::move(path), 0, std::move(entry));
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
    std::vector<std::string> kept_;
    bool members_ = false; // the members that follow are written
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
    CatalogueRecords records(db);
    const Target target = FindTarget(db, records, root);
    Add add(db, records, root.path, options, target);
    add.Start();
    SweepForCatalogue(root.path, options.sweep, add);
    AddSummary summary = add.Finish();
    UpdateVolume(db, root, target);
    Statement name(db, "SELECT name FROM volumes WHERE id = ?1");
    name.Bind(1, target.volumeId).Step();
    summary.volume = name.String(0);
    transaction.Commit();
    return summary;
}
