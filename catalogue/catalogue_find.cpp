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

// Calls `visit` with the row of each of `ids` (ascending, each once) that
// `rows` gives, and the id's place in `ids`: "SELECT t.id, ... FROM
// json_each(?1) AS i CROSS JOIN t ON t.id = i.value", one statement for them
// all, which seeks each row from the one before. An id without a row (a list
// naming a file no longer there) is passed by.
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
    while (rows.Step()) {
        const auto at = std::lower_bound(ids.begin(), ids.end(), rows.Int(0));
        if (at != ids.end() && *at == rows.Int(0))
            visit(rows, static_cast<std::size_t>(at - ids.begin()));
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
    std::size_t pathStart = 0, pathSize = 0; // in the paths' buffer
    bool named = false;                      // the file's own name matched
    std::uint32_t first = 0, last = 0;       // its objects that did, in the matches
};

// Texts by their ids, which are given from 1 up, one for each name or type
// ever made: a table of places by id.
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
    const std::string& operator[](std::int64_t id) const
    {
        return texts_[static_cast<std::size_t>(index_[static_cast<std::size_t>(id)])];
    }

private:
    std::vector<std::int32_t> index_; // by id: into texts_, or -1
    std::vector<std::string> texts_;
};

void SortUnique(std::vector<std::int64_t>& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// One find, step by step: the names that hold the text, the contents with
// objects of those names, and the files of both, each read once.
class Search {
public:
    Search(Database& db, const FindQuery& query) : db_(db), query_(query)
    {
        volumes_ = ListedVolumes(db);
        if (!query.volumes.empty())
            std::erase_if(volumes_, [&](const auto& volume) {
                return std::find(query.volumes.begin(), query.volumes.end(), volume.first) == query.volumes.end();
            });
        Statement types(db, "SELECT id, name FROM types WHERE ?1 = '' OR name = ?1 COLLATE NOCASE");
        types.Bind(1, query.type);
        while (types.Step())
            types_.Add(types.Int(0), types.String(1));
    }

    void FindNames()
    {
        const std::string folded = FoldForSearch(query_.text);
        const bool trigrams = CharacterCount(folded) >= 3;
        Statement rows(db_, trigrams ? kNamesWithTrigrams : kEveryName);
        if (trigrams)
            rows.Bind(1, TrigramQuery(folded));
        while (rows.Step()) {
            if (FoldForSearch(rows.Bytes(1)).find(folded) == std::string::npos)
                continue;
            names_.Add(rows.Int(0), rows.String(1));
            DecodeIds(rows.Bytes(2), contentIds_);
            if (query_.type.empty()) // a type asked for is one of objects only
                DecodeIds(rows.Bytes(3), namedFiles_);
        }
        SortUnique(contentIds_);
        SortUnique(namedFiles_);
    }

    // Each content once: the objects that matched in it, for each of its
    // files. A hit is a file's id and what matched in it in one number that
    // sorts by file: the content's place, or kNamed (after them all) for the
    // file's own name.
    void FindContents()
    {
        Statement rows(db_, "SELECT c.id, c.objects, c.files FROM json_each(?1) AS i CROSS JOIN contents c ON c.id = i.value");
        std::vector<PackedObject> objects;
        std::vector<std::int64_t> files;
        ForEachRow(rows, contentIds_, [&](const Statement& row, std::size_t) {
            const auto first = static_cast<std::uint32_t>(matches_.size());
            ParseObjects(row.Bytes(1), objects);
            for (const PackedObject& object : objects)
                if (names_.Contains(object.nameId) && types_.Contains(object.typeId))
                    matches_.push_back({object.number, object.typeId, object.nameId});
            if (matches_.size() == first)
                return;
            if (contents_.size() >= kNamed)
                throw std::length_error("more matches than a find can list"); // 16 million contents
            files.clear();
            DecodeIds(row.Bytes(2), files);
            for (const std::int64_t file : files)
                Hit(file, contents_.size());
            contents_.emplace_back(first, static_cast<std::uint32_t>(matches_.size()));
        });
        for (const std::int64_t file : namedFiles_)
            Hit(file, kNamed);
        std::sort(hits_.begin(), hits_.end());
    }

    // Each file once, with what matched in it, by volume and path.
    void FindFiles()
    {
        std::vector<FileMatches> matched;
        std::vector<std::int64_t> ids;
        for (const std::uint64_t hit : hits_) {
            const auto file = static_cast<std::int64_t>(hit >> kRefBits);
            if (ids.empty() || ids.back() != file) {
                ids.push_back(file);
                matched.emplace_back();
            }
            if (const std::uint64_t ref = hit & kNamed; ref == kNamed)
                matched.back().named = true;
            else
                std::tie(matched.back().first, matched.back().last) = contents_[ref];
        }
        files_.reserve(matched.size());
        Statement rows(db_, "SELECT f.id, f.volume_id, f.path FROM json_each(?1) AS i CROSS JOIN files f ON f.id = i.value");
        ForEachRow(rows, ids, [&](const Statement& row, std::size_t i) {
            const auto volume = volumes_.find(row.Int(1));
            if (volume == volumes_.end())
                return;
            FileMatches& file = files_.emplace_back(matched[i]);
            file.volume = &volume->second;
            file.blobPath = row.IsBlob(2);
            const std::string_view path = row.Bytes(2);
            file.pathStart = paths_.size();
            file.pathSize = path.size();
            paths_.append(path);
        });
        // Most often the files' ids follow their paths already.
        const auto before = [this](const FileMatches& a, const FileMatches& b) { return Place(a) < Place(b); };
        if (!std::is_sorted(files_.begin(), files_.end(), before))
            std::sort(files_.begin(), files_.end(), before);
    }

    void HandOver(const std::function<void(const FoundItem&)>& found) const
    {
        FoundItem item;
        for (const FileMatches& file : files_) {
            item.volume = file.volume->name;
            item.path = Place(file).path;
            if (file.named) {
                item.object = false;
                item.number = 0;
                item.type = item.name = {};
                found(item);
            }
            item.object = true;
            for (std::uint32_t i = file.first; i < file.last; ++i) {
                item.number = static_cast<int>(matches_[i].number);
                item.type = types_[matches_[i].typeId];
                item.name = names_[matches_[i].nameId];
                found(item);
            }
        }
    }

private:
    static constexpr int kRefBits = 24;
    static constexpr std::uint64_t kNamed = (std::uint64_t{1} << kRefBits) - 1;

    void Hit(std::int64_t file, std::size_t ref)
    {
        if (file < 0 || file >> (64 - kRefBits))
            throw std::length_error("more matches than a find can list"); // files past 2^40
        hits_.push_back(static_cast<std::uint64_t>(file) << kRefBits | ref);
    }
    ListedPlace Place(const FileMatches& file) const
    {
        return {file.volume->rank, file.blobPath, std::string_view(paths_).substr(file.pathStart, file.pathSize)};
    }

    Database& db_;
    const FindQuery& query_;
    std::unordered_map<std::int64_t, ListedVolume> volumes_;
    TextsById types_, names_;
    std::vector<std::int64_t> contentIds_, namedFiles_;
    std::vector<Match> matches_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contents_; // each content's matches
    std::vector<std::uint64_t> hits_;
    std::vector<FileMatches> files_;
    std::string paths_;
};

} // namespace

void FindInCatalogue(Database& db, const FindQuery& query, const std::function<void(const FoundItem&)>& found)
{
    const ReadTransaction transaction(db);
    Search search(db, query);
    search.FindNames();
    search.FindContents();
    search.FindFiles();
    search.HandOver(found);
}
