#include "catalogue/catalogue_dupes.h"

#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace {

// What makes two files copies: their size, and their objects, which
// files.objects holds as the same text for the same objects.
struct Catalogue {
    std::int64_t size = 0;
    bool damaged = false;
    std::string objects;
    auto operator<=>(const Catalogue&) const = default;
};

struct Copy {
    const ListedVolume* volume = nullptr;
    bool blobPath = false;
    std::string path;
    ListedPlace Place() const { return {volume->rank, blobPath, path}; }
};

struct Candidate {
    std::size_t hash = 0;
    std::int64_t id = 0;
    auto operator<=>(const Candidate&) const = default;
};

} // namespace

std::vector<DupeGroup> FindDupes(Database& db, std::int64_t minSize)
{
    // Every K2000 file by a hash of what makes copies, so that only files
    // with the same hash are read again and compared.
    std::vector<Candidate> candidates;
    Statement files(db, "SELECT id, size, damaged, objects FROM files WHERE valid AND error IS NULL AND size >= ?1");
    files.Bind(1, minSize);
    while (files.Step()) {
        const std::size_t hash = std::hash<std::string_view>()(files.Bytes(3)) ^
                                 (static_cast<std::size_t>(files.Int(1)) * 0x9E3779B97F4A7C15ULL) ^
                                 static_cast<std::size_t>(files.Int(2));
        candidates.push_back({hash, files.Int(0)});
    }
    std::sort(candidates.begin(), candidates.end());

    const std::unordered_map<std::int64_t, ListedVolume> volumes = ListedVolumes(db);
    Statement file(db, "SELECT size, damaged, objects, object_count, volume_id, path FROM files WHERE id = ?1");
    std::vector<DupeGroup> groups;
    for (auto first = candidates.begin(); first != candidates.end();) {
        const auto last = std::find_if(first, candidates.end(), [&](const Candidate& c) { return c.hash != first->hash; });
        if (last - first > 1) {
            std::map<Catalogue, std::pair<std::int64_t, std::vector<Copy>>> same; // objects, copies
            for (auto it = first; it != last; ++it) {
                if (!file.Bind(1, it->id).Step())
                    continue;
                const auto volume = volumes.find(file.Int(4));
                if (volume == volumes.end())
                    continue;
                auto& [objects, copies] = same[{file.Int(0), file.Int(1) != 0, file.String(2)}];
                objects = file.Int(3);
                copies.push_back({&volume->second, file.IsBlob(5), file.String(5)});
            }
            file.Reset();
            for (auto& [catalogue, found] : same) {
                auto& [objects, copies] = found;
                if (copies.size() < 2)
                    continue;
                std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.Place() < b.Place(); });
                DupeGroup& group = groups.emplace_back();
                group.size = catalogue.size;
                group.objects = objects;
                for (const Copy& copy : copies)
                    group.copies.push_back({copy.volume->name, copy.path});
            }
        }
        first = last;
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
