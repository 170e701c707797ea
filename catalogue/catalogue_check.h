#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Database;

// What `krz catalogue check` finds: SQLite's own check of every page and
// index (PRAGMA integrity_check), the search index's (FTS5 integrity-check),
// and every row krz decodes itself (the objects of each content, the lists
// of ids of contents and names, the ids they point to), each damage in the
// user's words, naming a file where it can.
struct CatalogueCheck {
    std::vector<std::string> damage; // empty when none was found
    std::int64_t more = 0;           // damage past the first kMaxDamage, not told
    std::int64_t volumes = 0, files = 0;
    static constexpr std::size_t kMaxDamage = 50;
};

// Checks the catalogue `db` (opened with CatalogueAccess::inspect), in
// whatever state it is; throws nothing for damage, only DatabaseError for
// a catalogue that cannot be opened at all.
CatalogueCheck CheckCatalogue(Database& db);
