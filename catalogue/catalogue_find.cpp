#include "catalogue/catalogue_find.h"

#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"

namespace {

// The search tables hold folded text; a GLOB on them is answered from the
// trigram index for three characters or more, by a scan below that, and
// exactly either way.
constexpr const char* kFind = R"sql(
SELECT v.name, v.id, f.path, o.seq, o.number, o.type, n.name
FROM names_search s CROSS JOIN names n ON n.id = s.rowid CROSS JOIN objects o ON o.name_id = n.id
     CROSS JOIN files f ON f.id = o.file_id CROSS JOIN volumes v ON v.id = f.volume_id
WHERE s.folded GLOB ?1 AND (?2 = '' OR o.type = ?2 COLLATE NOCASE) AND (?3 = '' OR instr(?3, ',' || v.id || ','))
UNION ALL
SELECT v.name, v.id, f.path, 0, 0, '', ''
FROM files_search s CROSS JOIN files f ON f.id = s.rowid CROSS JOIN volumes v ON v.id = f.volume_id
WHERE s.folded GLOB ?1 AND ?2 = '' AND (?3 = '' OR instr(?3, ',' || v.id || ','))
ORDER BY 1, 2, 3, 4
)sql";

// "*TEXT*" with GLOB's own characters taken literally.
std::string Pattern(const std::string& folded)
{
    std::string pattern = "*";
    for (const char c : folded) {
        if (c == '*' || c == '?' || c == '[')
            pattern += std::string("[") + c + "]";
        else
            pattern += c;
    }
    return pattern + "*";
}

} // namespace

void FindInCatalogue(Database& db, const FindQuery& query, const std::function<void(const FoundItem&)>& found)
{
    std::string volumes;
    for (const std::int64_t id : query.volumes)
        volumes += (volumes.empty() ? "," : "") + std::to_string(id) + ",";
    Statement rows(db, kFind);
    rows.Bind(1, Pattern(FoldForSearch(query.text))).Bind(2, query.type).Bind(3, volumes);
    FoundItem item;
    while (rows.Step()) {
        item.volume = rows.String(0);
        item.path = rows.String(2);
        item.object = rows.Int(3) != 0;
        item.number = static_cast<int>(rows.Int(4));
        item.type = rows.String(5);
        item.name = rows.String(6);
        found(item);
    }
}
