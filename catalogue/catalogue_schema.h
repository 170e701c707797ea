#pragma once

// The catalogue's schema, version 2, in the words a catalogue is made with
// and brought up to date with.

// The tables that version 1 has too: volumes, archives, and names (there
// without its lists of files).
extern const char* const kCatalogueSchema;
// The tables new in version 2 or made anew for it: types, contents, files,
// names_search.
extern const char* const kTablesOfVersion2;
// The views for those who query the catalogue with sqlite3: objects, catalogue.
extern const char* const kCatalogueViews;
