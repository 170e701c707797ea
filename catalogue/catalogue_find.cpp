#include "catalogue/catalogue_find.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The search table holds folded text; a GLOB on it is answered from the
// trigram index for three characters or more, by a scan below that, and
// exactly either way.
constexpr const char* kNames = "SELECT n.id, n.name, n.objects_in, n.files_named FROM names_search s "
                               "JOIN names n ON n.id = s.rowid WHERE s.folded GLOB ?1";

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

struct Match {
    std::int64_t seq = 0; // 0 for the file itself
    std::int64_t number = 0;
    std::int64_t typeId = 0;
    std::int64_t nameId = 0;
};

// A file with what matched in it.
struct FileMatches {
    const ListedVolume* volume = nullptr;
    bool blobPath = false;
    std::string path;
    std::vector<Match> matches;
    ListedPlace Place() const { return {volume->rank, blobPath, path}; }
};

bool Before(const FileMatches& a, const FileMatches& b) { return a.Place() < b.Place(); }

} // namespace

void FindInCatalogue(Database& db, const FindQuery& query, const std::function<void(const FoundItem&)>& found)
{
    std::unordered_map<std::int64_t, ListedVolume> volumes = ListedVolumes(db);
    if (!query.volumes.empty())
        std::erase_if(volumes, [&](const auto& volume) {
            return std::find(query.volumes.begin(), query.volumes.end(), volume.first) == query.volumes.end();
        });

    std::unordered_map<std::int64_t, std::string> types;
    Statement typeRows(db, "SELECT id, name FROM types WHERE ?1 = '' OR name = ?1 COLLATE NOCASE");
    typeRows.Bind(1, query.type);
    while (typeRows.Step())
        types[typeRows.Int(0)] = typeRows.String(1);

    // The names that hold the text, and the files they name or whose objects have them.
    std::unordered_map<std::int64_t, std::string> names;
    std::vector<std::int64_t> objectFiles, namedFiles;
    Statement nameRows(db, kNames);
    nameRows.Bind(1, Pattern(FoldForSearch(query.text)));
    while (nameRows.Step()) {
        names[nameRows.Int(0)] = nameRows.String(1);
        DecodeIds(nameRows.Bytes(2), objectFiles);
        if (query.type.empty())
            DecodeIds(nameRows.Bytes(3), namedFiles);
    }
    for (std::vector<std::int64_t>* ids : {&objectFiles, &namedFiles}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }
    std::vector<std::int64_t> fileIds;
    std::set_union(objectFiles.begin(), objectFiles.end(), namedFiles.begin(), namedFiles.end(),
                   std::back_inserter(fileIds));

    // Each file once, in the order of its id, which is the order of its row.
    std::vector<FileMatches> files;
    files.reserve(fileIds.size());
    Statement fileRow(db, "SELECT volume_id, path, objects FROM files WHERE id = ?1");
    auto objectAt = objectFiles.begin(), namedAt = namedFiles.begin();
    for (const std::int64_t id : fileIds) {
        const bool byObject = objectAt != objectFiles.end() && *objectAt == id;
        const bool byName = namedAt != namedFiles.end() && *namedAt == id;
        objectAt += byObject;
        namedAt += byName;
        if (!fileRow.Bind(1, id).Step())
            continue;
        const auto volume = volumes.find(fileRow.Int(0));
        if (volume == volumes.end())
            continue;
        FileMatches file;
        if (byName)
            file.matches.push_back({});
        if (byObject) {
            std::int64_t seq = 0;
            for (const PackedObject& object : ParseObjects(fileRow.Bytes(2))) {
                ++seq;
                if (names.contains(object.nameId) && types.contains(object.typeId))
                    file.matches.push_back({seq, object.number, object.typeId, object.nameId});
            }
        }
        if (file.matches.empty())
            continue;
        file.volume = &volume->second;
        file.blobPath = fileRow.IsBlob(1);
        file.path = fileRow.String(1);
        files.push_back(std::move(file));
    }
    fileRow.Reset();

    // Most often the files' ids follow their paths already.
    if (!std::is_sorted(files.begin(), files.end(), Before))
        std::sort(files.begin(), files.end(), Before);
    FoundItem item;
    for (const FileMatches& file : files) {
        item.volume = file.volume->name;
        item.path = file.path;
        for (const Match& match : file.matches) {
            item.object = match.seq != 0;
            item.number = static_cast<int>(match.number);
            item.type = item.object ? std::string_view(types[match.typeId]) : std::string_view();
            item.name = item.object ? std::string_view(names[match.nameId]) : std::string_view();
            found(item);
        }
    }
}
