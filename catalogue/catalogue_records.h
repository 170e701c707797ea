#pragma once

#include "catalogue/catalogue_sweep.h"
#include "catalogue/sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// The rows of the catalogue's files: a file with its objects, names and
// search entries written or deleted together, inside the caller's
// transaction. Names no object uses any more are deleted by
// ForgetUnusedNames, once, after a batch of deletions.
class CatalogueRecords {
public:
    explicit CatalogueRecords(Database& db);

    // Writes the file at `path` in the volume: its catalogue, or the error
    // that kept it from being read. `stamp` is null for a member of an
    // archive (then only its size counts). Returns the file's id.
    std::int64_t InsertFile(std::int64_t volumeId, const std::string& path, std::optional<std::int64_t> archiveId,
                            const SweptEntry& entry);
    void DeleteFile(std::int64_t fileId);
    // An archive's row; its members are written with InsertFile.
    std::int64_t InsertArchive(std::int64_t volumeId, const std::string& path, const SweptEntry& entry);
    // The archive with all its members.
    void DeleteArchive(std::int64_t archiveId);
    // Everything of a volume.
    void DeleteVolume(std::int64_t volumeId);
    void ForgetUnusedNames();

private:
    std::int64_t NameId(const std::string& name);
    // Every file `files` gives for `owner` (its one parameter).
    void DeleteFilesOf(Statement& files, std::int64_t owner);

    Database& db_;
    Statement insertFile_, insertFileSearch_, insertObject_, findName_, insertName_, insertNameSearch_;
    Statement namesOfFile_, deleteObjects_, deleteFileSearch_, deleteFileRow_;
    Statement insertArchive_, membersOf_, deleteArchiveRow_;
    Statement filesOfVolume_, archivesOfVolume_, deleteVolumeRow_;
    Statement nameUsed_, deleteName_, deleteNameSearch_;
    std::unordered_map<std::string, std::int64_t> nameIds_; // names looked up or written in this transaction
    std::unordered_set<std::int64_t> maybeUnused_;          // names of deleted objects
};

// The 64-bit signature of a file's size and catalogue, the same for every
// copy of it: what `krz dupes` groups files by before comparing them.
std::int64_t CatalogueSignature(const KRZFile& krz);

// Whether entry `i` is the mark of damaged data that ends a catalogue.
bool IsInvalidStuff(const KRZFile& krz, int i);
