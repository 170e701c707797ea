#include "catalogue/catalogue_records.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/text_fold.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <iterator>

namespace {

void SortUnique(std::vector<std::int64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// What a list of files is after this transaction: what it was without the
// files deleted, with the files written. Every deleted file existed before
// the transaction, so a file written after a deletion (its id used again)
// stays.
std::vector<std::int64_t> Merged(std::string_view stored, std::vector<std::int64_t>& removed,
                                 std::vector<std::int64_t>& added)
{
    SortUnique(removed);
    SortUnique(added);
    std::vector<std::int64_t> old = DecodeIds(stored), kept, merged;
    std::set_difference(old.begin(), old.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    std::set_union(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(merged));
    return merged;
}

} // namespace

CatalogueRecords::CatalogueRecords(Database& db)
    : db_(db),
      insertFile_(db, "INSERT INTO files (volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, "
                      "farm_file, size_of_objects, size_of_samples, object_count, error, name_id, objects) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"),
      fileNames_(db, "SELECT name_id, objects FROM files WHERE id = ?1"),
      deleteFileRow_(db, "DELETE FROM files WHERE id = ?1"),
      insertArchive_(db, "INSERT INTO archives (volume_id, path, size, modified_ns, inode, error) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
      membersOf_(db, "SELECT id FROM files WHERE archive_id = ?1"),
      deleteArchiveRow_(db, "DELETE FROM archives WHERE id = ?1"),
      filesOfVolume_(db, "SELECT id FROM files WHERE volume_id = ?1"),
      archivesOfVolume_(db, "DELETE FROM archives WHERE volume_id = ?1"),
      deleteVolumeRow_(db, "DELETE FROM volumes WHERE id = ?1"),
      findName_(db, "SELECT id FROM names WHERE name = ?1"),
      insertName_(db, "INSERT INTO names (id, name, objects_in, files_named) VALUES (?1, ?2, ?3, ?4)"),
      insertNameSearch_(db, "INSERT INTO names_search (rowid, folded) VALUES (?1, ?2)"),
      nameLists_(db, "SELECT objects_in, files_named FROM names WHERE id = ?1"),
      updateName_(db, "UPDATE names SET objects_in = ?2, files_named = ?3 WHERE id = ?1"),
      deleteName_(db, "DELETE FROM names WHERE id = ?1"),
      deleteNameSearch_(db, "DELETE FROM names_search WHERE rowid = ?1"),
      insertType_(db, "INSERT INTO types (name) VALUES (?1)")
{
    Statement last(db, "SELECT max(id) FROM names");
    if (last.Step() && !last.IsNull(0)) {
        nextNameId_ = last.Int(0) + 1;
        namesStored_ = true;
    }
    Statement types(db, "SELECT name, id FROM types");
    while (types.Step())
        types_.emplace_back(types.String(0), types.Int(1));
}

std::size_t CatalogueRecords::NameOf(std::string_view text, std::size_t hash)
{
    if (const std::uint32_t known = byText_.Find(text, hash); known != NameIndex::kNone)
        return known;
    std::size_t index = names_.size();
    if (namesStored_ && findName_.BindBytes(1, text).Step()) {
        const std::int64_t id = findName_.Int(0);
        findName_.Reset();
        if (const auto touched = byId_.find(id); touched != byId_.end())
            index = touched->second;
        else
            names_.push_back({id, true, {}, {}, {}, {}, {}});
    } else {
        findName_.Reset();
        names_.push_back({nextNameId_++, false, std::string(text), {}, {}, {}, {}});
        // A new name's search entry is written at once: on the writing
        // thread, while the sweep goes on.
        insertNameSearch_.Bind(1, names_.back().id).Bind(2, FoldForSearch(text)).Run();
    }
    byText_.Add(text, hash, static_cast<std::uint32_t>(index));
    byId_.emplace(names_[index].id, index);
    return index;
}

std::size_t CatalogueRecords::NameWithId(std::int64_t id)
{
    const auto [at, made] = byId_.emplace(id, names_.size());
    if (made)
        names_.push_back({id, true, {}, {}, {}, {}, {}});
    return at->second;
}

std::int64_t CatalogueRecords::TypeId(std::string_view type)
{
    for (const auto& [name, id] : types_)
        if (name == type)
            return id;
    insertType_.Bind(1, type).Run();
    types_.emplace_back(std::string(type), db_.LastInsertId());
    return types_.back().second;
}

void CatalogueRecords::InsertFile(std::int64_t volumeId, const std::string& path,
                                  std::optional<std::int64_t> archiveId, const SweptEntry& entry)
{
    const SweptCatalogue& krz = entry.catalogue;
    const bool readable = entry.error.empty();
    json_.assign(1, '[');
    fileNameRefs_.clear();
    krz.ForEachObject([&](const SweptCatalogue::Object& object) {
        const std::size_t name = NameOf(object.name, object.nameHash);
        fileNameRefs_.push_back(name);
        AppendObject(json_, {object.number, TypeId(object.type), names_[name].id, object.length});
    });
    FinishObjects(json_);
    const std::string leaf = LastComponent(path);
    const std::size_t leafName = NameOf(leaf, std::hash<std::string_view>()(leaf));

    Statement& row = insertFile_;
    row.Bind(1, volumeId).BindBytes(2, path);
    archiveId ? row.Bind(3, *archiveId) : row.BindNull(3);
    row.Bind(4, readable ? krz.SizeOfFile() : entry.stamp.size);
    if (archiveId)
        row.BindNull(5).BindNull(6);
    else
        row.Bind(5, entry.stamp.modifiedNs).Bind(6, static_cast<std::int64_t>(entry.stamp.inode));
    row.Bind(7, readable && krz.Valid()).Bind(8, readable && krz.Damaged()).Bind(9, readable && krz.FarmFile());
    row.Bind(10, readable ? krz.SizeOfObjects() : 0).Bind(11, readable ? krz.SizeOfSamples() : 0);
    row.Bind(12, readable ? krz.ObjectCount() : 0);
    readable ? row.BindNull(13) : row.Bind(13, entry.error);
    row.Bind(14, names_[leafName].id).Bind(15, json_);
    row.Run();
    const std::int64_t fileId = db_.LastInsertId();
    names_[leafName].filesAdded.push_back(fileId);
    for (const std::size_t index : fileNameRefs_)
        names_[index].objectsAdded.push_back(fileId);
}

void CatalogueRecords::DeleteFile(std::int64_t fileId)
{
    if (fileNames_.Bind(1, fileId).Step()) {
        const std::int64_t leafId = fileNames_.Int(0);
        const std::vector<PackedObject> objects = ParseObjects(fileNames_.Bytes(1));
        fileNames_.Reset();
        names_[NameWithId(leafId)].filesRemoved.push_back(fileId);
        for (const PackedObject& object : objects)
            names_[NameWithId(object.nameId)].objectsRemoved.push_back(fileId);
    }
    fileNames_.Reset();
    deleteFileRow_.Bind(1, fileId).Run();
}

std::int64_t CatalogueRecords::InsertArchive(std::int64_t volumeId, const std::string& path, const SweptEntry& entry)
{
    insertArchive_.Bind(1, volumeId).BindBytes(2, path).Bind(3, entry.stamp.size).Bind(4, entry.stamp.modifiedNs);
    insertArchive_.Bind(5, static_cast<std::int64_t>(entry.stamp.inode));
    entry.error.empty() ? insertArchive_.BindNull(6) : insertArchive_.Bind(6, entry.error);
    insertArchive_.Run();
    return db_.LastInsertId();
}

void CatalogueRecords::DeleteFilesOf(Statement& files, std::int64_t owner)
{
    std::vector<std::int64_t> ids; // all of them first: the deletions change what `files` reads
    files.Bind(1, owner);
    while (files.Step())
        ids.push_back(files.Int(0));
    for (const std::int64_t id : ids)
        DeleteFile(id);
}

void CatalogueRecords::DeleteArchive(std::int64_t archiveId)
{
    DeleteFilesOf(membersOf_, archiveId);
    deleteArchiveRow_.Bind(1, archiveId).Run();
}

void CatalogueRecords::DeleteVolume(std::int64_t volumeId)
{
    DeleteFilesOf(filesOfVolume_, volumeId);
    archivesOfVolume_.Bind(1, volumeId).Run();
    deleteVolumeRow_.Bind(1, volumeId).Run();
}

void CatalogueRecords::WriteName(Name& name)
{
    std::string stored[2];
    if (name.stored) {
        if (nameLists_.Bind(1, name.id).Step()) {
            stored[0] = nameLists_.String(0);
            stored[1] = nameLists_.String(1);
        }
        nameLists_.Reset();
    }
    const std::vector<std::int64_t> objects = Merged(stored[0], name.objectsRemoved, name.objectsAdded);
    const std::vector<std::int64_t> files = Merged(stored[1], name.filesRemoved, name.filesAdded);
    if (objects.empty() && files.empty()) {
        if (name.stored)
            deleteName_.Bind(1, name.id).Run();
        deleteNameSearch_.Bind(1, name.id).Run();
    } else if (name.stored) {
        updateName_.Bind(1, name.id).BindBlob(2, EncodeIds(objects)).BindBlob(3, EncodeIds(files)).Run();
    } else {
        insertName_.Bind(1, name.id).BindBytes(2, name.text);
        insertName_.BindBlob(3, EncodeIds(objects)).BindBlob(4, EncodeIds(files)).Run();
    }
}

void CatalogueRecords::WriteNames()
{
    for (Name& name : names_)
        if (!name.stored || !name.objectsAdded.empty() || !name.objectsRemoved.empty() || !name.filesAdded.empty() ||
            !name.filesRemoved.empty())
            WriteName(name);
    namesStored_ = namesStored_ || !names_.empty();
    names_.clear();
    byText_.Clear();
    byId_.clear();
}
