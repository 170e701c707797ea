#include "catalogue/catalogue_schema.h"

// Version 3: the tables of version 2 with the columns of kColumnsOfVersion3.
// The manual page (packaging/krz.1.scd, CATALOGUE DATABASE) describes every
// table for those who query it; change both together, and raise
// kCatalogueVersion for any change, with a step that brings a catalogue of
// the version before up to it (catalogue_upgrade.cpp). A new catalogue is
// made as version 2 and brought up by the same steps, so that its tables
// read as those of one brought up (ALTER TABLE rewrites a table's text). The
// search table indexes the names folded by FoldForSearch (and keeps no text
// of its own): a change to the folding is a change of schema. The objects of a file are kept once for all the
// files with the same objects (a content, packed in one row), and the lists
// of what a name is in are packed in the name's row (catalogue_columns.h):
// no row per object is what makes an add of a million objects cheap.
const char* const kCatalogueSchema = R"sql(
CREATE TABLE volumes (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    uuid TEXT NOT NULL,
    label TEXT NOT NULL,
    fs_path TEXT NOT NULL,
    root TEXT NOT NULL,
    kind TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    swept_at INTEGER NOT NULL,
    UNIQUE (uuid, fs_path)
);
CREATE TABLE archives (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified_ns INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    error TEXT,
    UNIQUE (volume_id, path)
);
)sql";

const char* const kTablesOfVersion2 = R"sql(
CREATE TABLE names (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    contents BLOB NOT NULL DEFAULT x'',
    files BLOB NOT NULL DEFAULT x''
);
CREATE TABLE types (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE
);
CREATE TABLE contents (
    id INTEGER PRIMARY KEY,
    hash INTEGER NOT NULL,
    object_count INTEGER NOT NULL,
    objects TEXT NOT NULL,
    files BLOB NOT NULL DEFAULT x''
);
CREATE TABLE files (
    id INTEGER PRIMARY KEY,
    volume_id INTEGER NOT NULL,
    path TEXT NOT NULL,
    archive_id INTEGER,
    size INTEGER NOT NULL,
    modified_ns INTEGER,
    inode INTEGER,
    valid INTEGER NOT NULL,
    damaged INTEGER NOT NULL,
    farm_file INTEGER NOT NULL,
    size_of_objects INTEGER NOT NULL,
    size_of_samples INTEGER NOT NULL,
    object_count INTEGER NOT NULL,
    error TEXT,
    name_id INTEGER NOT NULL,
    content_id INTEGER
);
CREATE INDEX files_by_volume ON files (volume_id);
CREATE INDEX files_by_archive ON files (archive_id) WHERE archive_id IS NOT NULL;
CREATE VIRTUAL TABLE names_search USING fts5 (folded, content = '', tokenize = 'trigram case_sensitive 1', detail = none,
                                          columnsize = 0);
)sql";

const char* const kColumnsOfVersion3 = R"sql(
ALTER TABLE files ADD COLUMN device INTEGER;
ALTER TABLE files ADD COLUMN changed_ns INTEGER;
ALTER TABLE archives ADD COLUMN device INTEGER;
ALTER TABLE archives ADD COLUMN changed_ns INTEGER;
)sql";

const char* const kNamesByName = "CREATE UNIQUE INDEX names_by_name ON names (name)";
const char* const kContentsByHash = "CREATE INDEX contents_by_hash ON contents (hash)";

const char* const kCatalogueViews = R"sql(
CREATE VIEW objects AS
    SELECT files.id AS file_id, o.key + 1 AS seq, json_extract(o.value, '$[0]') AS number, types.name AS type,
           json_extract(o.value, '$[2]') AS name_id, json_extract(o.value, '$[3]') AS length
    FROM files JOIN contents ON contents.id = files.content_id, json_each(contents.objects) AS o
         JOIN types ON types.id = json_extract(o.value, '$[1]');
CREATE VIEW catalogue AS
    SELECT volumes.name AS volume, files.path AS path, o.key + 1 AS seq, json_extract(o.value, '$[0]') AS number,
           types.name AS type, names.name AS name, json_extract(o.value, '$[3]') AS length
    FROM files JOIN volumes ON volumes.id = files.volume_id JOIN contents ON contents.id = files.content_id,
         json_each(contents.objects) AS o
         JOIN types ON types.id = json_extract(o.value, '$[1]') JOIN names ON names.id = json_extract(o.value, '$[2]');
)sql";
