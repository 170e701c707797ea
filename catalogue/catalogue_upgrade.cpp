/*
 * Rewrites the database of an older catalogue in place, under one write transaction. For version 1
 * the tables are rebuilt first, then an Upgrade object runs four passes: rows of objects become
 * distinct JSON lists, files are tied to those lists and to names, the gathered ids are written,
 * and the search table is filled. The passes hand their results on in maps held in memory, so
 * their order is fixed. Version 2 skips all that and gets only the new columns, which version 1
 * gets as well at the end.
 */
#include "catalogue/catalogue_upgrade.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_schema.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/swept_catalogue.h"
#include "catalogue/text_fold.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// What one name collects during the upgrade: contents with an object of that name, and files whose
// last path component it is. Unsorted and possibly with duplicates until WriteLists puts them in
// order.
struct Lists {
    std::vector<std::int64_t> contents, files;
};

// One distinct list of objects, shared by all files whose JSON is the same to the byte.
struct Content {
    std::int64_t id = 0;
    std::int64_t hash = 0;
    std::int64_t objectCount = 0;
    std::vector<std::int64_t> files;
};

class Upgrade {
public:
    explicit Upgrade(Database& db) : db_(db)
    {
        // Needs both tables filled already: PackObjects takes its texts from these copies. Names
        // that LinkFiles adds later are not in them.
        Statement names(db, "SELECT id, name FROM names");
        while (names.Step())
            names_[names.Int(0)] = names.String(1);
        Statement types(db, "SELECT id, name FROM types");
        while (types.Step())
            types_[types.Int(0)] = types.String(1);
    }

    // Version 1's objects rows, one per object, into one content per list of objects.
    void PackObjects()
    {
        // Sorting by file brings a file's rows together, and by seq keeps its objects in order;
        // the same objects in another order would make another JSON text and so another content.
        Statement objects(db_, "SELECT o.file_id, o.number, t.id, o.name_id, o.length FROM objects o "
                               "JOIN types t ON t.name = o.type ORDER BY o.file_id, o.seq");
        std::int64_t file = 0;
        std::string json;
        ContentHasher hash;
        std::int64_t count = 0;
        // Closes the list being gathered and leaves `json` empty. Before the first row there is no
        // list yet, and it does nothing.
        const auto finish = [&] {
            if (json.empty())
                return;
            FinishObjects(json);
            contentOf_[file] = Take(json, hash.Value(), count);
            json.clear();
        };
        while (objects.Step()) {
            // Testing `json` as well starts the first list even for a file whose id equals the
            // initial 0. If files 7 and 9 hold the same objects, the change to 9 stores 7's list
            // as content 1, and the last call finds it again: contentOf_ becomes {7: 1, 9: 1}.
            if (objects.Int(0) != file || json.empty()) {
                finish();
                file = objects.Int(0);
                json.assign(1, '[');
                hash = {};
                count = 0;
            }
            const PackedObject object{objects.Int(1), objects.Int(2), objects.Int(3), objects.Int(4)};
            AppendObject(json, object);
            // The hash is fed the texts of type and name, not their ids, which depend on this
            // database.
            hash.Add(object.number, types_[object.typeId], names_[object.nameId], object.length);
            ++count;
        }
        // No row follows the last file to close its list.
        finish();
    }

    // Every file with its content (none when it could not be read) and its
    // name (its path's last component) among the names.
    void LinkFiles()
    {
        // Read to the end before the updates start: SQLite does not define what a running SELECT
        // sees of rows changed in its own table.
        std::vector<std::tuple<std::int64_t, std::string, bool>> files;
        Statement all(db_, "SELECT id, path, error IS NULL FROM files");
        while (all.Step())
            files.emplace_back(all.Int(0), std::string(FileName(all.Bytes(1))), all.Int(2) != 0);
        Statement find(db_, "SELECT id FROM names WHERE name = ?1");
        Statement insert(db_, "INSERT INTO names (name) VALUES (?1)");
        Statement update(db_, "UPDATE files SET name_id = ?2, content_id = ?3 WHERE id = ?1");
        std::unordered_map<std::string, std::int64_t> ids;
        for (const auto& [file, leaf, readable] : files) {
            // Each distinct leaf is looked up or inserted once; the 0 is a placeholder that the
            // branch below replaces at once.
            auto [at, made] = ids.emplace(leaf, 0);
            if (made) {
                if (find.BindBytes(1, leaf).Step()) {
                    at->second = find.Int(0);
                } else {
                    insert.BindBytes(1, leaf).Run();
                    at->second = db_.LastInsertId();
                }
                // SQLite takes no new bindings on a statement that has been stepped and not reset.
                find.Reset();
            }
            // An unreadable file is still listed under its name, though not among the files of a
            // content.
            lists_[at->second].files.push_back(file);
            update.Bind(1, file).Bind(2, at->second);
            const auto content = contentOf_.find(file);
            if (content != contentOf_.end())
                update.Bind(3, content->second);
            else if (readable)
                update.Bind(3, Take("[]", ContentHasher().Value(), 0)); // a file without objects
            else
                update.BindNull(3);
            update.Run();
            // For a file without objects, Take has just made or found the "[]" entry, so this
            // lookup never adds one without an id.
            if (readable)
                contents_[content != contentOf_.end() ? Json(content->second) : "[]"].files.push_back(file);
        }
    }

    void WriteLists()
    {
        Statement content(db_, "INSERT INTO contents (id, hash, object_count, objects, files) VALUES (?1, ?2, ?3, ?4, ?5)");
        // The ids come from a SELECT without an order, hence the sort. No duplicates can arise
        // here, as each file was visited once.
        for (auto& [json, row] : contents_) {
            std::sort(row.files.begin(), row.files.end());
            content.Bind(1, row.id).Bind(2, row.hash).Bind(3, row.objectCount).Bind(4, json);
            content.BindBlob(5, EncodeIds(row.files)).Run();
            // Adds the content once per object, so a name that three objects of content 5 share
            // gets 5, 5, 5.
            for (const PackedObject& object : ParseObjects(json, "a file"))
                lists_[object.nameId].contents.push_back(row.id);
        }
        Statement name(db_, "UPDATE names SET contents = ?2, files = ?3 WHERE id = ?1");
        for (auto& [id, lists] : lists_) {
            for (std::vector<std::int64_t>* ids : {&lists.contents, &lists.files}) {
                // contents_ is walked by JSON text, not by id, so the ids arrive unordered;
                // std::unique drops only neighbours that are equal and needs them sorted.
                std::sort(ids->begin(), ids->end());
                ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
            }
            name.Bind(1, id).BindBlob(2, EncodeIds(lists.contents)).BindBlob(3, EncodeIds(lists.files)).Run();
        }
        // A name no file uses is not kept (version 1 kept none either).
        db_.Execute("DELETE FROM names WHERE contents = x'' AND files = x''");
    }

    // Every name, object's and file's alike, in the search table.
    void Search()
    {
        // Comes after WriteLists, so that names deleted there get no row and names added by
        // LinkFiles do. The rowid is the name's id, which leads from a match back to the name.
        Statement names(db_, "SELECT id, name FROM names");
        Statement insert(db_, "INSERT INTO names_search (rowid, folded) VALUES (?1, ?2)");
        std::vector<std::pair<std::int64_t, std::string>> folded;
        while (names.Step())
            folded.emplace_back(names.Int(0), FoldForSearch(names.Bytes(1)));
        for (const auto& [id, text] : folded)
            insert.Bind(1, id).Bind(2, text).Run();
    }

private:
    // The id of the content with these objects.
    std::int64_t Take(const std::string& json, std::int64_t hash, std::int64_t count)
    {
        // Nothing is ever erased from contents_, so its size after the insertion is a fresh id: 1
        // for the first list, 2 for the second. For a list already there, `hash` and `count` are
        // ignored.
        auto [at, made] = contents_.try_emplace(json);
        if (made) {
            at->second = {static_cast<std::int64_t>(contents_.size()), hash, count, {}};
            byId_[at->second.id] = json;
        }
        return at->second.id;
    }
    const std::string& Json(std::int64_t content) { return byId_[content]; }

    Database& db_;
    std::unordered_map<std::int64_t, std::string> names_, types_;
    std::map<std::string, Content> contents_; // by objects
    // The way back from an id to its key in contents_, filled by Take alone.
    std::unordered_map<std::int64_t, std::string> byId_;
    std::unordered_map<std::int64_t, std::int64_t> contentOf_; // file: content
    std::map<std::int64_t, Lists> lists_;                       // name: its lists
};

} // namespace

namespace {

// Version 1 to 2, inside the caller's transaction.
void UpgradeFromVersion1(Database& db)
{
    // The old tables step aside under other names to make room for the new ones. An index would
    // keep its name through the renaming and go on occupying it, so those go first. The objects
    // table stays, as PackObjects still has to read it.
    db.Execute(R"sql(
DROP VIEW catalogue;
DROP INDEX files_by_signature;
DROP INDEX files_by_archive;
ALTER TABLE files RENAME TO files_v1;
ALTER TABLE names RENAME TO names_v1;
DROP TABLE names_search;
DROP TABLE files_search;
)sql");
    db.Execute(kTablesOfVersion2);
    // Ids are copied unchanged, because objects.file_id and objects.name_id still refer to them.
    // The name_id of 0 only fills the column until LinkFiles sets the real one.
    db.Execute(R"sql(
INSERT INTO types (name) SELECT DISTINCT type FROM objects ORDER BY type;
INSERT INTO files (id, volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, farm_file,
                   size_of_objects, size_of_samples, object_count, error, name_id)
    SELECT id, volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, farm_file,
           size_of_objects, size_of_samples, object_count, error, 0 FROM files_v1;
DROP TABLE files_v1;
INSERT INTO names (id, name) SELECT id, name FROM names_v1;
DROP TABLE names_v1;
)sql");
    db.Execute(kNamesByName);
    Upgrade upgrade(db);
    upgrade.PackObjects();
    upgrade.LinkFiles();
    upgrade.WriteLists();
    upgrade.Search();
    db.Execute(kContentsByHash);
    // The SELECT on objects ended with PackObjects; SQLite refuses to drop a table that a running
    // statement still reads.
    db.Execute("DROP TABLE objects");
    db.Execute(kCatalogueViews);
}

} // namespace

void UpgradeToVersion3(Database& db) { db.Execute(kColumnsOfVersion3); }

void UpgradeCatalogue(Database& db)
{
    WriteTransaction transaction(db);
    std::int64_t version = 0;
    {
        // Read inside the transaction, so that of two processes upgrading at once the second sees
        // the number the first one wrote. The block ends the statement before any table changes.
        Statement pragma(db, "PRAGMA user_version");
        version = pragma.Step() ? pragma.Int(0) : 0;
    }
    if (version < 1 || version >= kCatalogueVersion)
        return; // brought up to date meanwhile by another krz
    const bool fromVersion1 = version == 1;
    if (fromVersion1)
        UpgradeFromVersion1(db);
    UpgradeToVersion3(db);
    db.Execute(("PRAGMA user_version = " + std::to_string(kCatalogueVersion)).c_str());
    transaction.Commit();
    // Version 1's rows of objects leave their pages free; giving them back
    // only makes the file smaller, so a failure to (a full disk) is let be.
    if (fromVersion1)
        sqlite3_exec(db.Handle(), "VACUUM", nullptr, nullptr, nullptr);
}
