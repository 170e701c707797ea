#pragma once

// The catalogue's schema, version 3, in the words a catalogue is made with
// and brought up to date with.

// The tables that version 1 has too: volumes, archives.
extern const char* const kCatalogueSchema;
// The tables new in version 2 or made anew for it: names, types, contents,
// files, names_search.
extern const char* const kTablesOfVersion2;
// Version 3: the whole stamp of a file and an archive (platform/file_stamp.h),
// its device and change time beside its size, modification time and inode.
// NULL in a row written before: such a file is read again once.
extern const char* const kColumnsOfVersion3;
// Their indexes of names by text and contents by hash, made apart: an add
// into an empty catalogue makes them after its rows, at a fraction of what
// they cost row by row.
extern const char* const kNamesByName;
extern const char* const kContentsByHash;
// The views for those who query the catalogue with sqlite3: objects, catalogue.
extern const char* const kCatalogueViews;
