#include "catalogue/catalogue_dupes.h"

#include "catalogue/sqlite_db.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// What makes two files copies, beyond their signature.
struct Catalogue {
    std::int64_t size = 0;
    bool damaged = false;
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>> objects; // number, type, name, length
    auto operator<=>(const Catalogue&) const = default;
};

} // namespace

std::vector<DupeGroup> FindDupes(Database& db, std::int64_t minSize)
{
    Statement signatures(db, "SELECT signature FROM files WHERE signature IS NOT NULL AND size >= ?1 "
                             "GROUP BY signature HAVING count(*) > 1");
    Statement files(db, "SELECT f.id, f.size, f.damaged, v.name, f.path FROM files f JOIN volumes v ON v.id = f.volume_id "
                        "WHERE f.signature = ?1 AND f.size >= ?2 ORDER BY v.name, v.id, f.path");
    Statement objects(db, "SELECT number, type, name_id, length FROM objects WHERE file_id = ?1 ORDER BY seq");
    std::vector<DupeGroup> groups;
    signatures.Bind(1, minSize);
    while (signatures.Step()) {
        std::map<Catalogue, DupeGroup> same;
        files.Bind(1, signatures.Int(0)).Bind(2, minSize);
        while (files.Step()) {
            Catalogue catalogue{files.Int(1), files.Int(2) != 0, {}};
            objects.Bind(1, files.Int(0));
            while (objects.Step())
                catalogue.objects.emplace_back(objects.Int(0), objects.String(1), objects.Int(2), objects.Int(3));
            DupeGroup& group = same[catalogue];
            group.size = catalogue.size;
            group.objects = static_cast<std::int64_t>(catalogue.objects.size());
            group.copies.push_back({files.String(3), files.String(4)});
        }
        for (auto& [catalogue, group] : same)
            if (group.copies.size() > 1)
                groups.push_back(std::move(group));
    }
    std::sort(groups.begin(), groups.end(), [](const DupeGroup& a, const DupeGroup& b) {
        if (a.copies.size() != b.copies.size())
            return a.copies.size() > b.copies.size();
        if (a.size != b.size)
            return a.size > b.size;
        return std::tie(a.copies.front().volume, a.copies.front().path) <
               std::tie(b.copies.front().volume, b.copies.front().path);
    });
    return groups;
}
