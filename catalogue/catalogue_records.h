#pragma once

#include "catalogue/catalogue_sweep.h"
#include "catalogue/name_index.h"
#include "catalogue/sqlite_db.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The rows of the catalogue's files, inside the caller's transaction: a file
// with its objects packed in its row, and what its names gain and lose. The
// names' lists of files are kept here and written by WriteNames, once, before
// the commit: a name no file uses any more is deleted then. One of these per
// transaction, used by one thread at a time.
class CatalogueRecords {
public:
    explicit CatalogueRecords(Database& db);

    // Writes the file at `path` in the volume: its catalogue, or the error
    // that kept it from being read; `archiveId` for a member of an archive
    // (then only its size counts of its stamp). The caller sees to it that
    // no two files of a volume have the same path.
    void InsertFile(std::int64_t volumeId, const std::string& path, std::optional<std::int64_t> archiveId,
                    const SweptEntry& entry);
    // A file that existed before this transaction began.
    void DeleteFile(std::int64_t fileId);
    // An archive's row; its members are written with InsertFile.
    std::int64_t InsertArchive(std::int64_t volumeId, const std::string& path, const SweptEntry& entry);
    // The archive with all its members.
    void DeleteArchive(std::int64_t archiveId);
    // Everything of a volume.
    void DeleteVolume(std::int64_t volumeId);
    // Writes the names' lists of files as the insertions and deletions since
    // the last call left them.
    void WriteNames();

private:
    // A name touched in this transaction, with the files it gained and lost.
    struct Name {
        std::int64_t id = 0;
        bool stored = false;      // in the database before this transaction
        std::string text;         // for a name not stored yet
        std::vector<std::int64_t> objectsAdded, objectsRemoved, filesAdded, filesRemoved;
    };
    // The name's place in names_, made when it was not touched yet.
    std::size_t NameOf(std::string_view text, std::size_t hash);
    std::size_t NameWithId(std::int64_t id);
    std::int64_t TypeId(std::string_view type);
    // Every file `files` gives for `owner` (its one parameter).
    void DeleteFilesOf(Statement& files, std::int64_t owner);
    void WriteName(Name& name);

    Database& db_;
    Statement insertFile_, fileNames_, deleteFileRow_;
    Statement insertArchive_, membersOf_, deleteArchiveRow_;
    Statement filesOfVolume_, archivesOfVolume_, deleteVolumeRow_;
    Statement findName_, insertName_, insertNameSearch_, nameLists_, updateName_, deleteName_, deleteNameSearch_;
    Statement insertType_;
    std::deque<Name> names_;                                          // touched since WriteNames
    NameIndex byText_;                                                // into names_
    std::unordered_map<std::int64_t, std::size_t> byId_;              // into names_
    std::int64_t nextNameId_ = 1;
    bool namesStored_ = false; // names has rows: a name not touched yet is looked up there
    std::vector<std::pair<std::string, std::int64_t>> types_;
    std::string json_;                       // the objects of the file being written
    std::vector<std::size_t> fileNameRefs_;  // its objects' names, into names_
};
