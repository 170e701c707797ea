#pragma once

#include "catalogue/batch_insert.h"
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
#include <unordered_set>
#include <vector>

// The rows of the catalogue's files, inside the caller's transaction. The
// objects of a file are kept once for every file that has the same objects
// (a content); what a content and a name are in (their lists of ids) are
// kept here as the files come and go, and written by WriteLists, once,
// before the commit: a content or a name no file has any more is deleted
// then; WriteLists must come before the commit. One of these per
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
    // Writes the contents' and names' lists as the insertions and deletions
    // since the last call left them.
    void WriteLists();

private:
    // Ids gained and lost in this transaction.
    struct Changes {
        std::vector<std::int64_t> added, removed;
        bool Any() const { return !added.empty() || !removed.empty(); }
    };
    // A name touched in this transaction.
    struct Name {
        std::int64_t id = 0;
        bool stored = false; // in the database before this transaction
        std::string text;    // for a name not stored yet
        Changes contents, files;
    };
    // A content touched in this transaction.
    struct Content {
        std::int64_t id = 0;
        bool stored = false;
        std::int64_t hash = 0;        // for a content not stored yet, with:
        std::int64_t objectCount = 0;
        std::string objects;
        Changes files;
    };

    // Places in names_ and contents_, made when not touched yet.
    std::uint32_t NameOf(std::string_view text, std::size_t hash);
    std::uint32_t NameWithId(std::int64_t id);
    std::uint32_t ContentOf(const SweptCatalogue& catalogue);
    std::uint32_t ContentWithId(std::int64_t id);
    std::int64_t TypeId(std::string_view type);
    // Every file `files` gives for `owner` (its one parameter).
    void DeleteFilesOf(Statement& files, std::int64_t owner);
    void WriteContent(Content& content);
    void WriteName(Name& name);

    Database& db_;
    // New rows, written in batches; files_ before anything reads files.
    BatchInsert files_, newNames_, newSearch_, newContents_;
    std::int64_t nextFileId_ = 1;
    Statement fileLinks_, deleteFileRow_;
    Statement insertArchive_, membersOf_, deleteArchiveRow_;
    Statement filesOfVolume_, archivesOfVolume_, deleteVolumeRow_;
    Statement findName_, nameLists_, updateName_, deleteName_, deleteNameSearch_;
    Statement findContent_, contentRow_, insertContent_, updateContent_, deleteContent_;
    Statement insertType_;

    std::deque<Name> names_; // touched since WriteLists
    NameIndex namesByText_;  // into names_
    std::unordered_map<std::int64_t, std::uint32_t> namesById_;
    std::int64_t nextNameId_ = 1;
    bool namesStored_ = false; // names has rows: a name not touched yet is looked up there

    std::deque<Content> contents_; // touched since WriteLists
    NameIndex contentsByObjects_;  // by the swept objects' bytes, into contents_
    std::unordered_map<std::int64_t, std::uint32_t> contentsById_;
    std::int64_t nextContentId_ = 1;
    bool contentsStored_ = false;
    std::unordered_set<std::int64_t> largeHashes_; // of the large contents written before the commit, to look up there
    static constexpr std::size_t kHeldObjectBytes = 64 << 10;
    bool remakeNamesIndex_ = false, remakeContentsIndex_ = false; // dropped for this transaction's rows

    std::vector<std::pair<std::string, std::int64_t>> types_;
    std::vector<std::uint32_t> nameRefs_; // of the content being made
};
