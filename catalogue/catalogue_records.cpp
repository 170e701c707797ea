/*
 * Writes the rows of files, archives and volumes, and keeps for every name and content the lists
 * of ids that refer to it. Inserting and deleting files only notes gained and lost ids in memory,
 * in names_ and contents_, whose entries are passed around by index rather than by database id.
 * WriteLists then merges these notes with the stored lists and writes them, so it has to run after
 * the last change and before the commit. A name or content is looked for in memory first, then in
 * the database, and made only when neither has it.
 */
#include "catalogue/catalogue_records.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_schema.h"
#include "catalogue/text_fold.h"
#include "text/shown_name.h"

#include <algorithm>
#include <iterator>

namespace {

// The set operations in Merged need sorted input without doubles.
void SortUnique(std::vector<std::int64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// What a list is after this transaction: what it was, without the ids lost,
// with the ids gained (only rows that were there before it are deleted, and
// every row it makes has an id above them all).
std::vector<std::int64_t> Merged(std::string_view stored, std::vector<std::int64_t>& removed,
                                 std::vector<std::int64_t>& added, std::string_view what)
{
    SortUnique(added);
    // Nothing stored and nothing lost is the case of a new row: the gained ids are the whole list,
    // and are moved out of `added`.
    if (stored.empty() && removed.empty())
        return std::move(added);
    SortUnique(removed);
    std::vector<std::int64_t> old = DecodeIds(stored, what), kept, merged;
    // Stored 1, 4, 7 with 4 removed and 9 added becomes 1, 7, 9. The result is ascending again, as
    // the next merge of the stored list needs it.
    std::set_difference(old.begin(), old.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    std::set_union(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(merged));
    return merged;
}

// The next id of `table` after the highest, and whether it has rows.
std::pair<std::int64_t, bool> NextId(Database& db, const char* sql)
{
    Statement last(db, sql);
    // max(id) over an empty table still gives one row, holding NULL, so the null is what tells
    // that the table is empty. A highest id of 41 gives 42 and true.
    if (last.Step() && !last.IsNull(0))
        return {last.Int(0) + 1, true};
    return {1, false};
}

} // namespace

// Prepares the statements once for the whole run and reads the highest ids. From then on ids of
// files, names and contents are counted in memory, so nothing else may insert into those tables
// while this object does.
CatalogueRecords::CatalogueRecords(Database& db)
    : db_(db),
      files_(db, "INSERT OR FAIL INTO files (id, volume_id, path, archive_id, size, device, inode, modified_ns, changed_ns, "
                 "valid, damaged, farm_file, size_of_objects, size_of_samples, object_count, error, name_id, content_id)", 18,
             BatchInsert::kRows),
      newNames_(db, "INSERT OR FAIL INTO names (id, name, contents, files)", 4, BatchInsert::kRows),
      newSearch_(db, "INSERT INTO names_search (rowid, folded)", 2, 1),
      newContents_(db, "INSERT OR FAIL INTO contents (id, hash, object_count, objects, files)", 5, BatchInsert::kRows),
      fileLinks_(db, "SELECT name_id, content_id FROM files WHERE id = ?1"),
      deleteFileRow_(db, "DELETE FROM files WHERE id = ?1"),
      insertArchive_(db, "INSERT INTO archives (volume_id, path, size, modified_ns, inode, error, device, changed_ns) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
      membersOf_(db, "SELECT id FROM files WHERE archive_id = ?1"),
      deleteArchiveRow_(db, "DELETE FROM archives WHERE id = ?1"),
      filesOfVolume_(db, "SELECT id FROM files WHERE volume_id = ?1"),
      archivesOfVolume_(db, "DELETE FROM archives WHERE volume_id = ?1"),
      deleteVolumeRow_(db, "DELETE FROM volumes WHERE id = ?1"),
      findName_(db, "SELECT id FROM names WHERE name = ?1"),
      nameLists_(db, "SELECT contents, files, name FROM names WHERE id = ?1"),
      updateName_(db, "UPDATE names SET contents = ?2, files = ?3 WHERE id = ?1"),
      deleteName_(db, "DELETE FROM names WHERE id = ?1"),
      deleteNameSearch_(db, "INSERT INTO names_search (names_search, rowid, folded) VALUES ('delete', ?1, ?2)"),
      findContent_(db, "SELECT id FROM contents WHERE hash = ?1 AND objects = ?2"),
      contentRow_(db, "SELECT files, objects FROM contents WHERE id = ?1"),
      insertContent_(db, "INSERT INTO contents (id, hash, object_count, objects) VALUES (?1, ?2, ?3, ?4)"),
      updateContent_(db, "UPDATE contents SET files = ?2 WHERE id = ?1"),
      deleteContent_(db, "DELETE FROM contents WHERE id = ?1"),
      insertType_(db, "INSERT INTO types (name) VALUES (?1)")
{
    nextFileId_ = NextId(db, "SELECT max(id) FROM files").first;
    std::tie(nextNameId_, namesStored_) = NextId(db, "SELECT max(id) FROM names");
    std::tie(nextContentId_, contentsStored_) = NextId(db, "SELECT max(id) FROM contents");
    // Into empty tables rows go faster without their indexes, which nothing
    // reads until WriteLists makes them again.
    if (!namesStored_)
        db.Execute("DROP INDEX IF EXISTS names_by_name");
    if (!contentsStored_)
        db.Execute("DROP INDEX IF EXISTS contents_by_hash");
    // Remembered apart from namesStored_ and contentsStored_, which WriteLists changes, so that
    // the dropped indexes are made again once.
    remakeNamesIndex_ = !namesStored_;
    remakeContentsIndex_ = !contentsStored_;
    Statement types(db, "SELECT name, id FROM types");
    while (types.Step())
        types_.emplace_back(types.String(0), types.Int(1));
}

// Returns the place of the name in names_, adding it there if needed. `hash` serves both the
// lookup and the later Add, so a text has to come with the same hash each time to be found again.
std::uint32_t CatalogueRecords::NameOf(std::string_view text, std::size_t hash)
{
    if (const std::uint32_t known = namesByText_.Find(text, hash); known != NameIndex::kNone)
        return known;
    std::uint32_t index = NameIndex::kNone;
    // With an empty table the query is skipped, which also matters because its index has been
    // dropped then. A stored name that DeleteFile met earlier by its id has an entry already;
    // NameWithId returns that one, so losses and gains gather in one place.
    if (namesStored_ && findName_.BindBytes(1, text).Step())
        index = NameWithId(findName_.Int(0));
    findName_.Reset();
    if (index == NameIndex::kNone) {
        index = static_cast<std::uint32_t>(names_.size());
        names_.push_back({nextNameId_++, false, std::string(text), {}, {}});
        namesById_.emplace(names_.back().id, index);
        // A new name's search entry is written at once: on the writing
        // thread, while the sweep goes on.
        newSearch_.Int(names_.back().id).Text(FoldForSearch(text));
    }
    namesByText_.Add(text, hash, index);
    return index;
}

std::uint32_t CatalogueRecords::NameWithId(std::int64_t id)
{
    // The size of names_ is the index a new entry will get. If the id is known, emplace changes
    // nothing and the old index is returned. The text stays empty until WriteName reads it from
    // the row.
    const auto [at, made] = namesById_.emplace(id, static_cast<std::uint32_t>(names_.size()));
    if (made)
        names_.push_back({id, true, {}, {}, {}});
    return at->second;
}

// Returns the place in contents_ of this list of objects, so that files with the same objects
// share one content. In memory it is found by the swept bytes, in the database by the text built
// below.
std::uint32_t CatalogueRecords::ContentOf(const SweptCatalogue& catalogue)
{
    const std::string_view key = catalogue.ObjectBytes();
    const auto hash = static_cast<std::size_t>(catalogue.ContentHash());
    if (const std::uint32_t known = contentsByObjects_.Find(key, hash); known != NameIndex::kNone)
        return known;
    std::string objects(1, '[');
    nameRefs_.clear();
    // The text holds the ids of names and types instead of their words. Equal lists give equal
    // text because NameOf and TypeId give the same name or type the same id.
    catalogue.ForEachObject([&](const SweptCatalogue::Object& object) {
        const std::uint32_t name = NameOf(object.name, object.nameHash);
        nameRefs_.push_back(name);
        AppendObject(objects, {object.number, TypeId(object.type), names_[name].id, object.length});
    });
    FinishObjects(objects);
    // A large list of objects (a damaged file's of 65,536) is not held
    // until the commit: its row is written at once and found again there.
    const bool large = objects.size() > kHeldObjectBytes;
    std::uint32_t index = NameIndex::kNone;
    // The hash narrows the search and the text decides, so two lists with one hash stay apart.
    // When the table began empty, only a hash already written as a large row is worth a query.
    if ((contentsStored_ || largeHashes_.count(catalogue.ContentHash())) &&
        findContent_.Bind(1, catalogue.ContentHash()).Bind(2, objects).Step())
        index = ContentWithId(findContent_.Int(0));
    findContent_.Reset();
    if (index == NameIndex::kNone) {
        index = static_cast<std::uint32_t>(contents_.size());
        Content& content = contents_.emplace_back();
        content.id = nextContentId_++;
        content.hash = catalogue.ContentHash();
        content.objectCount = catalogue.ObjectCount();
        // Entered by id too, so that a large content found again in the table leads back to this
        // entry and not to a second one.
        contentsById_.emplace(content.id, index);
        // Each name once per content, however many of its objects have it.
        std::sort(nameRefs_.begin(), nameRefs_.end());
        nameRefs_.erase(std::unique(nameRefs_.begin(), nameRefs_.end()), nameRefs_.end());
        for (const std::uint32_t name : nameRefs_)
            names_[name].contents.added.push_back(content.id);
        if (large) {
            insertContent_.Bind(1, content.id).Bind(2, content.hash).Bind(3, content.objectCount).Bind(4, objects).Run();
            // The row is there but lacks its files, so WriteContent must update it rather than
            // insert it again.
            content.stored = true;
            largeHashes_.insert(content.hash);
        } else {
            content.objects = std::move(objects);
        }
    }
    // A large content is left out of the memory index; the next file that has it finds the row
    // through largeHashes_ or contentsStored_.
    if (!large)
        contentsByObjects_.Add(key, hash, index);
    return index;
}

std::uint32_t CatalogueRecords::ContentWithId(std::int64_t id)
{
    const auto [at, made] = contentsById_.emplace(id, static_cast<std::uint32_t>(contents_.size()));
    if (made) {
        Content& content = contents_.emplace_back();
        content.id = id;
        content.stored = true;
    }
    return at->second;
}

std::int64_t CatalogueRecords::TypeId(std::string_view type)
{
    for (const auto& [name, id] : types_)
        if (name == type)
            return id;
    // The new id has to be read straight after this insert, before another insert replaces it.
    insertType_.Bind(1, type).Run();
    types_.emplace_back(std::string(type), db_.LastInsertId());
    return types_.back().second;
}

// Adds one file's row and notes its id with its name and, if it could be read, its content. A file
// with an error or an empty catalogue still gets a row and can be found by name, but has a null
// content.
void CatalogueRecords::InsertFile(std::int64_t volumeId, const std::string& path,
                                  std::optional<std::int64_t> archiveId, const SweptEntry& entry)
{
    const SweptCatalogue& krz = entry.catalogue;
    const bool readable = entry.error.empty() && !krz.Empty();
    const std::uint32_t content = readable ? ContentOf(krz) : NameIndex::kNone;
    const std::string_view leaf = FileName(path);
    const std::uint32_t name = NameOf(leaf, std::hash<std::string_view>()(leaf));

    const std::int64_t fileId = nextFileId_++;
    BatchInsert& row = files_;
    // Values go in by position, in the order of the 18 columns named in the constructor. Both
    // sides of each choice below must therefore fill the same number of columns: four nulls for a
    // file in an archive stand for device, inode and the two times.
    row.Int(fileId).Int(volumeId).Bytes(path);
    archiveId ? row.Int(*archiveId) : row.Null();
    row.Int(readable ? krz.SizeOfFile() : entry.stamp.size);
    if (archiveId)
        row.Null().Null().Null().Null();
    else
        row.Int(static_cast<std::int64_t>(entry.stamp.device)).Int(static_cast<std::int64_t>(entry.stamp.inode))
            .Int(entry.stamp.modifiedNs).Int(entry.stamp.changedNs);
    row.Int(readable && krz.Valid()).Int(readable && krz.Damaged()).Int(readable && krz.FarmFile());
    row.Int(krz.SizeOfObjects()).Int(krz.SizeOfSamples()).Int(krz.ObjectCount());
    entry.error.empty() ? row.Null() : row.Text(entry.error);
    row.Int(names_[name].id);
    readable ? row.Int(contents_[content].id) : row.Null();
    names_[name].files.added.push_back(fileId);
    if (readable)
        contents_[content].files.added.push_back(fileId);
}

void CatalogueRecords::DeleteFile(std::int64_t fileId)
{
    // A row still waiting in the batch would be missed by both the lookup and the delete.
    files_.Flush();
    // The links are read before the row goes, since they are what tells which lists lose this id.
    // A null content means the file could not be read, and only its name's list changes.
    if (fileLinks_.Bind(1, fileId).Step()) {
        names_[NameWithId(fileLinks_.Int(0))].files.removed.push_back(fileId);
        if (!fileLinks_.IsNull(1))
            contents_[ContentWithId(fileLinks_.Int(1))].files.removed.push_back(fileId);
    }
    fileLinks_.Reset();
    deleteFileRow_.Bind(1, fileId).Run();
}

// Returns the new archive's id, which InsertFile takes for the files inside, so the archive is
// inserted before them. An archive with an error gets a row too, with the error's text.
std::int64_t CatalogueRecords::InsertArchive(std::int64_t volumeId, const std::string& path, const SweptEntry& entry)
{
    insertArchive_.Bind(1, volumeId).BindBytes(2, path).Bind(3, entry.stamp.size).Bind(4, entry.stamp.modifiedNs);
    insertArchive_.Bind(5, static_cast<std::int64_t>(entry.stamp.inode));
    entry.error.empty() ? insertArchive_.BindNull(6) : insertArchive_.Bind(6, entry.error);
    insertArchive_.Bind(7, static_cast<std::int64_t>(entry.stamp.device)).Bind(8, entry.stamp.changedNs).Run();
    return db_.LastInsertId();
}

// `files` must select file ids and take the owner, an archive or a volume, as its one parameter.
void CatalogueRecords::DeleteFilesOf(Statement& files, std::int64_t owner)
{
    std::vector<std::int64_t> ids; // all of them first: the deletions change what `files` reads
    files_.Flush();
    files.Bind(1, owner);
    while (files.Step())
        ids.push_back(files.Int(0));
    for (const std::int64_t id : ids)
        DeleteFile(id);
}

// The files go one by one through DeleteFile, because removing rows alone would leave their ids in
// the lists of names and contents.
void CatalogueRecords::DeleteArchive(std::int64_t archiveId)
{
    DeleteFilesOf(membersOf_, archiveId);
    deleteArchiveRow_.Bind(1, archiveId).Run();
}

void CatalogueRecords::DeleteVolume(std::int64_t volumeId)
{
    // This covers files inside archives as well, as InsertFile gives them the volume's id too; the
    // archive rows can then go in one statement.
    DeleteFilesOf(filesOfVolume_, volumeId);
    archivesOfVolume_.Bind(1, volumeId).Run();
    deleteVolumeRow_.Bind(1, volumeId).Run();
}

void CatalogueRecords::WriteContent(Content& content)
{
    std::string files, objects;
    if (content.stored) {
        if (contentRow_.Bind(1, content.id).Step()) {
            files = contentRow_.String(0);
            objects = contentRow_.String(1);
        }
        contentRow_.Reset();
    }
    const std::string what = "the files of content " + std::to_string(content.id);
    const std::vector<std::int64_t> merged = Merged(files, content.files.removed, content.files.added, what);
    // A content whose last file is gone is deleted: stored 5 with 5 removed leaves nothing.
    if (merged.empty() && content.stored) {
        deleteContent_.Bind(1, content.id).Run();
        // The objects' text, read before the delete, tells which names to update. A name used by
        // several objects gets the id more than once here, which Merged evens out.
        for (const PackedObject& object : ParseObjects(objects, "content " + std::to_string(content.id)))
            names_[NameWithId(object.nameId)].contents.removed.push_back(content.id);
    } else if (content.stored) {
        updateContent_.Bind(1, content.id).BindBlob(2, EncodeIds(merged)).Run();
    } else if (!merged.empty()) {
        newContents_.Int(content.id).Int(content.hash).Int(content.objectCount).Text(content.objects);
        newContents_.Blob(EncodeIds(merged));
    }
}

void CatalogueRecords::WriteName(Name& name)
{
    std::string stored[2];
    if (name.stored) {
        if (nameLists_.Bind(1, name.id).Step()) {
            stored[0] = nameLists_.String(0);
            stored[1] = nameLists_.String(1);
            // A stored name was noted by its id alone; its text is needed for the wording of
            // errors and to take out its search entry.
            name.text = nameLists_.String(2);
        }
        nameLists_.Reset();
    }
    const std::string what = "what is named " + ShownName(name.text, ShownFor::terminal);
    const std::vector<std::int64_t> contents = Merged(stored[0], name.contents.removed, name.contents.added, what);
    const std::vector<std::int64_t> files = Merged(stored[1], name.files.removed, name.files.added, what);
    // A name stays as long as either list has an id: an object's name may also be a file's.
    if (contents.empty() && files.empty()) {
        // Only a stored name has a row to delete, but a new one already has its search entry from
        // NameOf, so the entry is taken out in both cases.
        if (name.stored)
            deleteName_.Bind(1, name.id).Run();
        // The search table keeps no text of its own: an entry goes with the text it was made of.
        deleteNameSearch_.Bind(1, name.id).Bind(2, FoldForSearch(name.text)).Run();
    } else if (name.stored) {
        updateName_.Bind(1, name.id).BindBlob(2, EncodeIds(contents)).BindBlob(3, EncodeIds(files)).Run();
    } else {
        newNames_.Int(name.id).Bytes(name.text).Blob(EncodeIds(contents)).Blob(EncodeIds(files));
    }
}

// Writes what the transaction has gathered and empties the memory, after which the same object can
// serve a further transaction with its ids counting on.
void CatalogueRecords::WriteLists()
{
    files_.Flush();
    newSearch_.Flush(); // before a name that is gone takes its entry out
    // Contents first: one that goes takes itself out of its names' lists.
    for (Content& content : contents_)
        if (!content.stored || content.files.Any())
            WriteContent(content);
    // WriteContent may have added names to names_ through NameWithId, so this loop cannot start
    // before the contents are done. Stored names that were merely looked up have no changes and
    // are skipped.
    for (Name& name : names_)
        if (!name.stored || name.contents.Any() || name.files.Any())
            WriteName(name);
    newContents_.Flush();
    newNames_.Flush();
    // The indexes are made after the flushes, over all the rows at once; from here on lookups in
    // the tables can use them.
    if (remakeNamesIndex_)
        db_.Execute(kNamesByName);
    if (remakeContentsIndex_)
        db_.Execute(kContentsByHash);
    remakeNamesIndex_ = remakeContentsIndex_ = false;
    namesStored_ = namesStored_ || !names_.empty();
    contentsStored_ = contentsStored_ || !contents_.empty();
    // The lookup tables hold places in names_ and contents_, so each has to be cleared together
    // with the list it points into.
    names_.clear();
    namesByText_.Clear();
    namesById_.clear();
    contents_.clear();
    contentsByObjects_.Clear();
    contentsById_.clear();
}
