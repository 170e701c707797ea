#include "catalogue/catalogue_add.h"

#include "catalogue/add_target.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_records.h"
#include "catalogue/catalogue_writer.h"
#include "catalogue/known_files.h"
#include "catalogue/sqlite_db.h"
#include "platform/path_rules.h"

#include <optional>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

std::string Join(const std::string& prefix, const std::string& path)
{
    return prefix.empty() ? path : path.empty() ? prefix : prefix + "/" + path;
}

class Add : public CatalogueSweepVisitor {
public:
    Add(Database& db, CatalogueRecords& records, const std::string& root, const AddOptions& options,
        const AddTarget& target)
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
        TakeEntry(entry);
        if (options_.progress)
            options_.progress(summary_.read + summary_.unchanged);
    }

    void TakeEntry(SweptEntry& entry)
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
    AddTarget target_;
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

} // namespace

AddSummary AddRoot(Database& db, const std::string& given, const AddOptions& options)
{
    const AddedRoot root = Examine(given, options.tables);
    WriteTransaction transaction(db);
    CatalogueRecords records(db);
    AddSummary volumes;
    const AddTarget target = FindTarget(db, records, root, options, volumes);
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

AddSummary AddAndPlace(CatalogueForWriting& catalogue, const std::string& root, const AddOptions& options)
{
    AddSummary summary = AddRoot(catalogue.Db(), root, options);
    if (!catalogue.Place())
        summary = AddRoot(catalogue.Db(), root, options);
    return summary;
}
