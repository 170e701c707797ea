#include "catalogue/catalogue_find.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <unordered_map>
#include <tuple>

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

// Calls `visit` for the row of each of `ids` (ascending, each once) that
// `rows` gives: "SELECT t.id, ... FROM json_each(?1) AS i CROSS JOIN t ON
// t.id = i.value", one statement for them all, which seeks each row from
// the one before.
template <class Visit> void ForEachRow(Statement& rows, const std::vector<std::int64_t>& ids, Visit&& visit)
{
    std::string list(1, '[');
    for (const std::int64_t id : ids) {
        char digits[24];
        list.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
        list += ',';
    }
    if (ids.empty())
        list += ']';
    else
        list.back() = ']';
    rows.Bind(1, list);
    std::size_t i = 0;
    while (rows.Step()) {
        const std::int64_t at = rows.Int(0);
        while (i < ids.size() && ids[i] < at)
            ++i; // gone meanwhile
        if (i < ids.size() && ids[i] == at)
            visit(rows, i++);
    }
    rows.Reset();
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
    std::uint32_t pathStart = 0, pathSize = 0; // in the paths' buffer
    bool named = false;                        // the file's own name matched
    std::uint32_t first = 0, last = 0;         // its objects that did, in the matches
};

// Texts by a dense range of ids.
class TextsById {
public:
    void Add(std::int64_t id, std::string text)
    {
        if (id < 0)
            return;
        const auto at = static_cast<std::size_t>(id);
        if (at >= index_.size())
            index_.resize(at + 1, -1);
        index_[at] = static_cast<std::int32_t>(texts_.size());
        texts_.push_back(std::move(text));
    }
    bool Contains(std::int64_t id) const
    {
        return id >= 0 && static_cast<std::size_t>(id) < index_.size() && index_[static_cast<std::size_t>(id)] >= 0;
    }
    const std::string& operator[](std::int64_t id) const { return texts_[static_cast<std::size_t>(index_[static_cast<std::size_t>(id)])]; }

private:
    std::vector<std::int32_t> index_; // by id: into texts_, or -1
    std::vector<std::string> texts_;
};

void SortUnique(std::vector<std::int64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

} // namespace

void FindInCatalogue(Database& db, const FindQuery& query, const std::function<void(const FoundItem&)>& found)
{
    const ReadTransaction transaction(db);
    std::unordered_map<std::int64_t, ListedVolume> volumes = ListedVolumes(db);
    if (!query.volumes.empty())
        std::erase_if(volumes, [&](const auto& volume) {
            return std::find(query.volumes.begin(), query.volumes.end(), volume.first) == query.volumes.end();
        });

    TextsById types;
    Statement typeRows(db, "SELECT id, name FROM types WHERE ?1 = '' OR name = ?1 COLLATE NOCASE");
    typeRows.Bind(1, query.type);
    while (typeRows.Step())
        types.Add(typeRows.Int(0), typeRows.String(1));

    // The names that hold the text, the contents with objects of those
    // names, and the files of those names.
    TextsById names;
    std::vector<std::int64_t> contentIds, namedFiles;
    const std::string folded = FoldForSearch(query.text);
    const bool trigrams = CharacterCount(folded) >= 3;
    Statement nameRows(db, trigrams ? kNamesWithTrigrams : kEveryName);
    if (trigrams)
        nameRows.Bind(1, TrigramQuery(folded));
    while (nameRows.Step()) {
        if (FoldForSearch(nameRows.Bytes(1)).find(folded) == std::string::npos)
            continue;
        names.Add(nameRows.Int(0), nameRows.String(1));
        DecodeIds(nameRows.Bytes(2), contentIds);
        if (query.type.empty())
            DecodeIds(nameRows.Bytes(3), namedFiles);
    }
    SortUnique(contentIds);
    SortUnique(namedFiles);

    // Each content once: the objects that matched in it, for each of its files.
    // A hit is a file's id and what matched in it, in one number that sorts by file:
    // its place in the contents, or kNamed (after them all) for the file's own name.
    constexpr std::uint64_t kNamed = (std::uint64_t{1} << 24) - 1;
    std::vector<Match> matches;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contents; // their matches
    std::vector<std::uint64_t> hits;
    std::vector<std::int64_t> contentFiles;
    Statement contentRows(db, "SELECT c.id, c.objects, c.files FROM json_each(?1) AS i CROSS JOIN contents c ON c.id = i.value");
    std::vector<PackedObject> objects;
    ForEachRow(contentRows, contentIds, [&](const Statement& row, std::size_t) {
        const auto first = static_cast<std::uint32_t>(matches.size());
        ParseObjects(row.Bytes(1), objects);
        for (const PackedObject& object : objects)
            if (names.Contains(object.nameId) && types.Contains(object.typeId))
                matches.push_back({object.number, object.typeId, object.nameId});
        if (matches.size() == first)
            return;
        contentFiles.clear();
        DecodeIds(row.Bytes(2), contentFiles);
        if (contents.size() >= kNamed || (!contentFiles.empty() && contentFiles.back() >> 40))
            throw std::length_error("more matches than a find can list"); // 16 million contents, 2^40 files
        const auto ref = static_cast<std::uint32_t>(contents.size());
        contents.emplace_back(first, static_cast<std::uint32_t>(matches.size()));
        for (const std::int64_t file : contentFiles)
            hits.push_back(static_cast<std::uint64_t>(file) << 24 | ref);
    });
    if (!namedFiles.empty() && namedFiles.back() >> 40)
        throw std::length_error("more matches than a find can list");
    for (const std::int64_t file : namedFiles)
        hits.push_back(static_cast<std::uint64_t>(file) << 24 | kNamed);
    std::sort(hits.begin(), hits.end());

    // Each file once, with what matched in it.
    std::vector<FileMatches> matched;
    std::vector<std::int64_t> fileIds;
    for (const std::uint64_t hit : hits) {
        const auto file = static_cast<std::int64_t>(hit >> 24);
        const std::uint64_t ref = hit & kNamed;
        if (fileIds.empty() || fileIds.back() != file) {
            fileIds.push_back(file);
            matched.emplace_back();
        }
        if (ref == kNamed)
            matched.back().named = true;
        else
            std::tie(matched.back().first, matched.back().last) = contents[ref];
    }
    std::vector<FileMatches> files;
    files.reserve(matched.size());
    std::string paths;
    Statement fileRows(db, "SELECT f.id, f.volume_id, f.path FROM json_each(?1) AS i CROSS JOIN files f ON f.id = i.value");
    ForEachRow(fileRows, fileIds, [&](const Statement& row, std::size_t i) {
        const auto volume = volumes.find(row.Int(1));
        if (volume == volumes.end())
            return;
        FileMatches& file = files.emplace_back(matched[i]);
        file.volume = &volume->second;
        file.blobPath = row.IsBlob(2);
        const std::string_view path = row.Bytes(2);
        file.pathStart = static_cast<std::uint32_t>(paths.size());
        file.pathSize = static_cast<std::uint32_t>(path.size());
        paths.append(path);
    });

    // By volume and path; most often the files' ids follow their paths already.
    const auto place = [&](const FileMatches& file) {
        return ListedPlace{file.volume->rank, file.blobPath, std::string_view(paths).substr(file.pathStart, file.pathSize)};
    };
    const auto before = [&](const FileMatches& a, const FileMatches& b) { return place(a) < place(b); };
    if (!std::is_sorted(files.begin(), files.end(), before))
        std::sort(files.begin(), files.end(), before);
    FoundItem item;
    for (const FileMatches& file : files) {
        item.volume = file.volume->name;
        item.path = place(file).path;
        if (file.named) {
            item.object = false;
            item.number = 0;
            item.type = item.name = {};
            found(item);
        }
        item.object = true;
        for (std::uint32_t i = file.first; i < file.last; ++i) {
            item.number = static_cast<int>(matches[i].number);
            item.type = types[matches[i].typeId];
            item.name = names[matches[i].nameId];
            found(item);
        }
    }
}
