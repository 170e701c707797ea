#include "catalogue/catalogue_upgrade.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_schema.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"
#include "platform/path_rules.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Lists = std::map<std::int64_t, std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>>; // name: objects in, files named

// Version 1's objects rows into their files' objects column.
void PackObjects(Database& db, Lists& lists)
{
    Statement objects(db, "SELECT o.file_id, o.number, t.id, o.name_id, o.length FROM objects o "
                          "JOIN types t ON t.name = o.type ORDER BY o.file_id, o.seq");
    Statement update(db, "UPDATE files SET objects = ?2 WHERE id = ?1");
    std::int64_t file = 0;
    std::string json;
    const auto write = [&] {
        if (json.empty())
            return;
        FinishObjects(json);
        update.Bind(1, file).Bind(2, json).Run();
        json.clear();
    };
    while (objects.Step()) {
        if (objects.Int(0) != file || json.empty()) {
            write();
            file = objects.Int(0);
            json.assign(1, '[');
        }
        AppendObject(json, {objects.Int(1), objects.Int(2), objects.Int(3), objects.Int(4)});
        lists[objects.Int(3)].first.push_back(file);
    }
    write();
}

// Every file's name (its path's last component) among the names.
void NameFiles(Database& db, Lists& lists)
{
    std::vector<std::pair<std::int64_t, std::string>> files;
    Statement all(db, "SELECT id, path FROM files");
    while (all.Step())
        files.emplace_back(all.Int(0), LastComponent(all.Bytes(1)));
    Statement find(db, "SELECT id FROM names WHERE name = ?1");
    Statement insert(db, "INSERT INTO names (name) VALUES (?1)");
    Statement update(db, "UPDATE files SET name_id = ?2 WHERE id = ?1");
    std::unordered_map<std::string, std::int64_t> ids;
    for (const auto& [file, leaf] : files) {
        auto [at, made] = ids.emplace(leaf, 0);
        if (made) {
            if (find.BindBytes(1, leaf).Step()) {
                at->second = find.Int(0);
            } else {
                insert.BindBytes(1, leaf).Run();
                at->second = db.LastInsertId();
            }
            find.Reset();
        }
        update.Bind(1, file).Bind(2, at->second).Run();
        lists[at->second].second.push_back(file);
    }
}

void WriteLists(Database& db, Lists& lists)
{
    Statement update(db, "UPDATE names SET objects_in = ?2, files_named = ?3 WHERE id = ?1");
    for (auto& [name, files] : lists) {
        for (std::vector<std::int64_t>* ids : {&files.first, &files.second}) {
            std::sort(ids->begin(), ids->end());
            ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
        }
        update.Bind(1, name).BindBlob(2, EncodeIds(files.first)).BindBlob(3, EncodeIds(files.second)).Run();
    }
    // A name no file uses is not kept (version 1 kept none either).
    db.Execute("DELETE FROM names WHERE objects_in = x'' AND files_named = x''");
}

// Every name, object's and file's alike, in the search table.
void Search(Database& db)
{
    Statement names(db, "SELECT id, name FROM names");
    Statement insert(db, "INSERT INTO names_search (rowid, folded) VALUES (?1, ?2)");
    std::vector<std::pair<std::int64_t, std::string>> folded;
    while (names.Step())
        folded.emplace_back(names.Int(0), FoldForSearch(names.Bytes(1)));
    for (const auto& [id, text] : folded)
        insert.Bind(1, id).Bind(2, text).Run();
}

} // namespace

void UpgradeCatalogue(Database& db)
{
    WriteTransaction transaction(db);
    {
        Statement version(db, "PRAGMA user_version");
        if (!version.Step() || version.Int(0) != 1)
            return; // brought up to date meanwhile by another krz
    }
    db.Execute(R"sql(
DROP VIEW catalogue;
DROP INDEX files_by_signature;
DROP INDEX files_by_archive;
ALTER TABLE files RENAME TO files_v1;
DROP TABLE names_search;
DROP TABLE files_search;
ALTER TABLE names ADD COLUMN objects_in BLOB NOT NULL DEFAULT x'';
ALTER TABLE names ADD COLUMN files_named BLOB NOT NULL DEFAULT x'';
)sql");
    db.Execute(kTablesOfVersion2);
    db.Execute(R"sql(
INSERT INTO types (name) SELECT DISTINCT type FROM objects ORDER BY type;
INSERT INTO files (id, volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, farm_file,
                   size_of_objects, size_of_samples, object_count, error)
    SELECT id, volume_id, path, archive_id, size, modified_ns, inode, valid, damaged, farm_file,
           size_of_objects, size_of_samples, object_count, error FROM files_v1;
DROP TABLE files_v1;
)sql");
    Lists lists;
    PackObjects(db, lists);
    NameFiles(db, lists);
    WriteLists(db, lists);
    Search(db);
    db.Execute("DROP TABLE objects");
    db.Execute(kCatalogueViews);
    db.Execute("PRAGMA user_version = 2");
    transaction.Commit();
}
