#include "catalogue/catalogue_records.h"

#include "catalogue/text_fold.h"
#include "krz/latin1.h"
#include "platform/path_rules.h"

#include <vector>

namespace {

// FNV-1a, 64 bits: the signature only sorts files into groups, which are
// then compared entry by entry.
class Signature {
public:
    void Add(std::string_view bytes)
    {
        for (const char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 0x100000001b3ULL;
        }
        Add(std::int64_t{-1}); // ends the text, so that "ab"+"c" and "a"+"bc" differ
    }
    void Add(std::int64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= static_cast<std::uint64_t>(value >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001b3ULL;
        }
    }
    std::int64_t Value() const { return static_cast<std::int64_t>(hash_); }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

int RealObjects(const KRZFile& krz)
{
    return krz.OBJCount > 0 && IsInvalidStuff(krz, krz.OBJCount) ? krz.OBJCount - 1 : krz.OBJCount;
}

} // namespace

bool IsInvalidStuff(const KRZFile& krz, int i)
{
    // A real object is never 0 bytes long, whatever its name.
    return i == krz.OBJCount && krz.Length(i) == 0 && krz.Name(i) == kInvalidStuff;
}

std::int64_t CatalogueSignature(const KRZFile& krz)
{
    Signature signature;
    signature.Add(krz.SizeOfFile);
    signature.Add(std::int64_t{RealObjects(krz) != krz.OBJCount});
    for (int i = 1; i <= RealObjects(krz); ++i) {
        signature.Add(std::int64_t{krz.number(i)});
        signature.Add(krz.TypeName(i));
        signature.Add(krz.Name(i));
        signature.Add(std::int64_t{krz.Length(i)});
    }
    return signature.Value();
}

CatalogueRecords::CatalogueRecords(Database& db)
    : db_(db),
      insertFile_(db, "INSERT INTO files (volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, "
                      "farm_file, size_of_objects, size_of_samples, object_count, signature, error) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"),
      insertFileSearch_(db, "INSERT INTO files_search (rowid, folded) VALUES (?1, ?2)"),
      insertObject_(db, "INSERT INTO objects (file_id, seq, number, type, name_id, length) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
      findName_(db, "SELECT id FROM names WHERE name = ?1"),
      insertName_(db, "INSERT INTO names (name) VALUES (?1)"),
      insertNameSearch_(db, "INSERT INTO names_search (rowid, folded) VALUES (?1, ?2)"),
      namesOfFile_(db, "SELECT name_id FROM objects WHERE file_id = ?1"),
      deleteObjects_(db, "DELETE FROM objects WHERE file_id = ?1"),
      deleteFileSearch_(db, "DELETE FROM files_search WHERE rowid = ?1"),
      deleteFileRow_(db, "DELETE FROM files WHERE id = ?1"),
      insertArchive_(db, "INSERT INTO archives (volume_id, path, size, modified_ns, inode, error) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
      membersOf_(db, "SELECT id FROM files WHERE archive_id = ?1"),
      deleteArchiveRow_(db, "DELETE FROM archives WHERE id = ?1"),
      filesOfVolume_(db, "SELECT id FROM files WHERE volume_id = ?1"),
      archivesOfVolume_(db, "DELETE FROM archives WHERE volume_id = ?1"),
      deleteVolumeRow_(db, "DELETE FROM volumes WHERE id = ?1"),
      nameUsed_(db, "SELECT 1 FROM objects WHERE name_id = ?1 LIMIT 1"),
      deleteName_(db, "DELETE FROM names WHERE id = ?1"),
      deleteNameSearch_(db, "DELETE FROM names_search WHERE rowid = ?1")
{
}

std::int64_t CatalogueRecords::NameId(const std::string& name)
{
    if (const auto known = nameIds_.find(name); known != nameIds_.end())
        return known->second;
    std::int64_t id = 0;
    if (findName_.Bind(1, name).Step()) {
        id = findName_.Int(0);
    } else {
        insertName_.Bind(1, name).Run();
        id = db_.LastInsertId();
        insertNameSearch_.Bind(1, id).Bind(2, FoldForSearch(name)).Run();
    }
    findName_.Reset();
    nameIds_.emplace(name, id);
    return id;
}

std::int64_t CatalogueRecords::InsertFile(std::int64_t volumeId, const std::string& path,
                                          std::optional<std::int64_t> archiveId, const SweptEntry& entry)
{
    const KRZFile& krz = entry.krz;
    const bool readable = entry.error.empty();
    const int objects = readable ? RealObjects(krz) : 0;
    Statement& row = insertFile_;
    row.Bind(1, volumeId).BindBytes(2, path);
    archiveId ? row.Bind(3, *archiveId) : row.BindNull(3);
    row.Bind(4, readable ? krz.SizeOfFile : entry.stamp.size);
    if (archiveId)
        row.BindNull(5).BindNull(6);
    else
        row.Bind(5, entry.stamp.modifiedNs).Bind(6, static_cast<std::int64_t>(entry.stamp.inode));
    row.Bind(7, readable && krz.Valid).Bind(8, readable && objects != krz.OBJCount).Bind(9, readable && krz.FarmFile);
    row.Bind(10, readable ? krz.SizeOfObjects : 0).Bind(11, readable ? krz.SizeOfSamples : 0).Bind(12, objects);
    readable && krz.Valid ? row.Bind(13, CatalogueSignature(krz)) : row.BindNull(13);
    readable ? row.BindNull(14) : row.Bind(14, entry.error);
    row.Run();
    const std::int64_t fileId = db_.LastInsertId();
    insertFileSearch_.Bind(1, fileId).Bind(2, FoldForSearch(LastComponent(path))).Run();
    for (int i = 1; i <= objects; ++i) {
        const std::int64_t nameId = NameId(Latin1ToUtf8(krz.Name(i)));
        insertObject_.Bind(1, fileId).Bind(2, i).Bind(3, krz.number(i)).Bind(4, krz.TypeName(i)).Bind(5, nameId);
        insertObject_.Bind(6, krz.Length(i)).Run();
    }
    return fileId;
}

void CatalogueRecords::DeleteFile(std::int64_t fileId)
{
    namesOfFile_.Bind(1, fileId);
    while (namesOfFile_.Step())
        maybeUnused_.insert(namesOfFile_.Int(0));
    deleteObjects_.Bind(1, fileId).Run();
    deleteFileSearch_.Bind(1, fileId).Run();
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

void CatalogueRecords::ForgetUnusedNames()
{
    for (const std::int64_t id : maybeUnused_) {
        const bool used = nameUsed_.Bind(1, id).Step();
        nameUsed_.Reset();
        if (used)
            continue;
        deleteName_.Bind(1, id).Run();
        deleteNameSearch_.Bind(1, id).Run();
    }
    maybeUnused_.clear();
    nameIds_.clear(); // some of them may be gone now
}
