#include "catalogue/catalogue_find.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The names whose folded text holds the text: for three characters or more
// the search table gives those that have all its trigrams, each then
// checked; a shorter text is looked for in every name.
constexpr const char* kNamesWithTrigrams = "SELECT n.id, n.name, n.contents, n.files FROM names_search "
                                           "JOIN names n ON n.id = names_search.rowid WHERE names_search MATCH ?1";
constexpr const char* kEveryName = "SELECT id, name, contents, files FROM names";

// The text's trigrams as a query of the search table: every one of them
// (a table of trigrams without their places answers no phrase), each
// quoted, so that every character is taken literally.
std::string TrigramQuery(std::string_view folded)
{
    std::vector<std::size_t> starts; // of the characters
    for (std::size_t i = 0; i < folded.size(); ++i)
        if ((static_cast<unsigned char>(folded[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    starts.push_back(folded.size());
    std::string query;
    for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
        query += query.empty() ? "\"" : " AND \"";
        for (const char c : folded.substr(starts[i], starts[i + 3] - starts[i]))
            query += c == '"' ? std::string("\"\"") : std::string(1, c);
        query += '"';
    }
    return query;
}

struct Match {
    std::int64_t number = 0;
    std::int64_t typeId = 0;
    std::int64_t nameId = 0;
};

// A file with what matched in it.
struct FileMatches {
    const ListedVolume* volume = nullptr;
    bool blobPath = false;
    std::string path;
    bool named = false;                        // the file's own name matched
    const std::vector<Match>* objects = nullptr; // its objects that did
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

    // The names that hold the text, the contents with objects of those
    // names, and the files of those names.
    std::unordered_map<std::int64_t, std::string> names;
    std::vector<std::int64_t> contentIds, namedFiles;
    const std::string folded = FoldForSearch(query.text);
    const bool trigrams = CharacterCount(folded) >= 3;
    Statement nameRows(db, trigrams ? kNamesWithTrigrams : kEveryName);
    if (trigrams)
        nameRows.Bind(1, TrigramQuery(folded));
    while (nameRows.Step()) {
        if (FoldForSearch(nameRows.Bytes(1)).find(folded) == std::string::npos)
            continue;
        names[nameRows.Int(0)] = nameRows.String(1);
        DecodeIds(nameRows.Bytes(2), contentIds);
        if (query.type.empty())
            DecodeIds(nameRows.Bytes(3), namedFiles);
    }
    for (std::vector<std::int64_t>* ids : {&contentIds, &namedFiles}) {
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
    }

    // Each content once: the objects that matched in it, for each of its files.
    constexpr std::uint32_t kNamed = UINT32_MAX; // the file's own name matched
    std::vector<std::vector<Match>> contents;
    std::vector<std::pair<std::int64_t, std::uint32_t>> hits; // file, into contents or kNamed
    Statement contentRow(db, "SELECT objects, files FROM contents WHERE id = ?1");
    for (const std::int64_t id : contentIds) {
        if (!contentRow.Bind(1, id).Step())
            continue;
        std::vector<Match> matches;
        for (const PackedObject& object : ParseObjects(contentRow.Bytes(0)))
            if (names.contains(object.nameId) && types.contains(object.typeId))
                matches.push_back({object.number, object.typeId, object.nameId});
        if (matches.empty())
            continue;
        const auto ref = static_cast<std::uint32_t>(contents.size());
        contents.push_back(std::move(matches));
        for (const std::int64_t file : DecodeIds(contentRow.Bytes(1)))
            hits.emplace_back(file, ref);
    }
    contentRow.Reset();
    for (const std::int64_t file : namedFiles)
        hits.emplace_back(file, kNamed);
    // By file, its own name (kNamed sorts last) put before its objects below.
    std::sort(hits.begin(), hits.end());

    // Each file once, in the order of its id, which is the order of its row.
    std::vector<FileMatches> files;
    Statement fileRow(db, "SELECT volume_id, path FROM files WHERE id = ?1");
    for (auto hit = hits.begin(); hit != hits.end();) {
        const std::int64_t id = hit->first;
        FileMatches file;
        for (; hit != hits.end() && hit->first == id; ++hit)
            hit->second == kNamed ? void(file.named = true) : void(file.objects = &contents[hit->second]);
        if (!fileRow.Bind(1, id).Step())
            continue;
        const auto volume = volumes.find(fileRow.Int(0));
        if (volume == volumes.end())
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
        if (file.named) {
            item.object = false;
            item.number = 0;
            item.type = item.name = {};
            found(item);
        }
        if (!file.objects)
            continue;
        item.object = true;
        for (const Match& match : *file.objects) {
            item.number = static_cast<int>(match.number);
            item.type = types[match.typeId];
            item.name = names[match.nameId];
            found(item);
        }
    }
}
