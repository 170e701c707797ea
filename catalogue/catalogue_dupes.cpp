/*
 * Finds groups of equal files by sorting, not by comparing pairs: the candidates are ordered by
 * content, size and damage, so that copies form unbroken runs. Only a run of two or more has its
 * volumes and paths read, and it becomes a group if at least two of its files can still be placed.
 */
#include "catalogue/catalogue_dupes.h"

#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"

#include <algorithm>
#include <tuple>

namespace {

struct Copy {
    const ListedVolume* volume = nullptr;
    bool blobPath = false;
    std::string path;
    ListedPlace Place() const { return {volume->rank, blobPath, path}; }
};

} // namespace

std::vector<DupeGroup> FindDupes(Database& db, std::int64_t minSize)
{
    // Held to the end, so that the candidates, the volumes and the paths all come from the same
    // state of the database.
    const ReadTransaction transaction(db);
    // Copies are the K2000 files of one content (the same objects) with the
    // same size: found by those first, then read for their places.
    struct Candidate {
        std::int64_t content = 0, size = 0, damaged = 0, objects = 0, file = 0;
        // A tuple of references into the candidate, made for comparing on the spot.
        auto Key() const { return std::tie(content, size, damaged); }
    };
    std::vector<Candidate> candidates;
    Statement files(db, "SELECT f.content_id, f.size, f.damaged, f.object_count, f.id FROM files f "
                        "WHERE f.valid AND f.error IS NULL AND f.content_id IS NOT NULL AND f.size >= ?1");
    files.Bind(1, minSize);
    while (files.Step())
        candidates.push_back({files.Int(0), files.Int(1), files.Int(2), files.Int(3), files.Int(4)});
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.Key() < b.Key(); });

    // The copies point into this map, so it must stay unchanged while they are in use.
    const std::unordered_map<std::int64_t, ListedVolume> volumes = ListedVolumes(db);
    Statement place(db, "SELECT volume_id, path FROM files WHERE id = ?1");
    std::vector<DupeGroup> groups;
    for (auto first = candidates.begin(); first != candidates.end();) {
        // With the keys (7,100,0), (7,100,0), (7,200,0) the first run holds two files and the
        // second one, which is passed over without a query.
        const auto last = std::find_if(first, candidates.end(), [&](const Candidate& c) { return c.Key() != first->Key(); });
        std::vector<Copy> copies;
        for (auto it = first; last - first > 1 && it != last; ++it) {
            if (!place.Bind(1, it->file).Step())
                continue;
            if (const auto volume = volumes.find(place.Int(0)); volume != volumes.end())
                copies.push_back({&volume->second, place.IsBlob(1), place.String(1)});
        }
        place.Reset();
        // Counted again, since files without a row or a listed volume were left out above.
        if (copies.size() > 1) {
            std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.Place() < b.Place(); });
            DupeGroup& group = groups.emplace_back();
            group.size = first->size;
            group.objects = first->objects;
            for (const Copy& copy : copies)
                group.copies.push_back({copy.volume->name, copy.path});
        }
        first = last;
    }
    // Three copies of 10 bytes come before two of 1000. Equal groups are told apart by their first
    // copy, which exists because no group has fewer than two.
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
