#include "catalogue/catalogue_find.h"

#include "catalogue/catalogue_columns.h"
#include "catalogue/catalogue_database.h"
#include "catalogue/catalogue_volumes.h"
#include "catalogue/sqlite_db.h"
#include "catalogue/text_fold.h"
#include "krz/krz_file.h"
#include "platform/path_rules.h"
#include "text/shown_name.h"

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
    std::int64_t length = 0;
    int entry = 0; // in its file's catalogue, 1-based
};

// A disc as a find names and orders its files.
struct Disc {
    std::size_t rank = 0;
    const CataloguedVolume* volume = nullptr;
};

// A file with what matched in it.
struct FileMatches {
    const Disc* disc = nullptr;
    bool blobPath = false;
    std::size_t pathStart = 0, pathSize = 0; // in the paths' buffer
    std::int64_t size = 0;
    bool named = false;                      // the file's own name matched
    std::uint32_t first = 0, last = 0;       // its objects that did, in the matches
};

// A type asked for must be one the reader names, or one the catalogue holds.
void CheckType(Database& db, const std::string& type)
{
    if (type.empty())
        return;
    for (const std::string& known : KnownObjectTypes())
        if (SameFolded(known, type))
            return;
    Statement types(db, "SELECT 1 FROM types WHERE name = ?1 COLLATE NOCASE");
    if (types.Bind(1, type).Step())
        return;
    std::string names;
    for (const std::string& known : KnownObjectTypes())
        names += (names.empty() ? "" : ", ") + known;
    throw CatalogueError("no object type " + ShownName(type, ShownFor::terminal) + "; the types are " + names);
}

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
    Search(Database& db, const FindQuery& query, const std::vector<CataloguedVolume>& volumes) : db_(db), query_(query)
    {
        for (std::size_t rank = 0; rank < volumes.size(); ++rank)
            if (query.volumes.empty() ||
                std::find(query.volumes.begin(), query.volumes.end(), volumes[rank].id) != query.volumes.end())
                discs_[volumes[rank].id] = {rank, &volumes[rank]};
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
            if (!DecodeIds(rows.Bytes(2), contentIds_) ||
                (query_.type.empty() && !DecodeIds(rows.Bytes(3), namedFiles_))) // a type is one of objects only
                throw CatalogueDamage("the list of what is named " + ShownName(rows.Bytes(1), ShownFor::terminal) +
                                      " cannot be read");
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
            files.clear();
            const bool filesRead = DecodeIds(row.Bytes(2), files);
            if (!ParseObjects(row.Bytes(1), objects) || !filesRead)
                throw CatalogueDamage((filesRead ? "the objects of " : "the list of the files with the objects of ") +
                                      FileNamed(files) + " cannot be read");
            for (std::size_t i = 0; i < objects.size(); ++i) {
                const PackedObject& object = objects[i];
                if (names_.Contains(object.nameId) && types_.Contains(object.typeId))
                    matches_.push_back({object.number, object.typeId, object.nameId, object.length, static_cast<int>(i) + 1});
            }
            if (matches_.size() == first)
                return;
            if (contents_.size() >= kNamed)
                throw std::length_error("more matches than a find can list"); // 16 million contents
            for (const std::int64_t file : files)
                Hit(file, contents_.size());
            contents_.emplace_back(first, static_cast<std::uint32_t>(matches_.size()));
        });
        for (const std::int64_t file : namedFiles_)
            Hit(file, kNamed);
        std::sort(hits_.begin(), hits_.end());
    }

    // Each file once, with what matched in it, by volume and path. With a
    // limit, only the files catalogued first that hold more than it, so
    // that a find of one letter reads as many files as it shows, not all.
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
        Statement rows(db_, "SELECT f.id, f.volume_id, f.path, f.size FROM json_each(?1) AS i CROSS JOIN files f ON f.id = i.value");
        const std::size_t part = query_.limit ? query_.limit + 1 : std::max<std::size_t>(ids.size(), 1);
        std::size_t items = 0; // what the files read so far hold
        std::vector<std::int64_t> some;
        for (std::size_t from = 0; from < ids.size() && (!query_.limit || items <= query_.limit); from += part) {
            some.assign(ids.begin() + static_cast<std::ptrdiff_t>(from),
                        ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + part)));
            ForEachRow(rows, some, [&](const Statement& row, std::size_t i) {
                const FileMatches& file = matched[from + i];
                if (Keep(row, file))
                    items += file.named + (file.last - file.first);
            });
        }
        // Most often the files' ids follow their paths already.
        const auto before = [this](const FileMatches& a, const FileMatches& b) { return Place(a) < Place(b); };
        if (!std::is_sorted(files_.begin(), files_.end(), before))
            std::sort(files_.begin(), files_.end(), before);
    }

    CatalogueFinder::Outcome HandOver(const std::function<void(const FoundItem&)>& found) const
    {
        CatalogueFinder::Outcome outcome;
        FoundItem item;
        std::string openPath;
        const auto give = [&]() {
            if (query_.limit && outcome.items == query_.limit) {
                outcome.limited = true;
                return false;
            }
            found(item);
            ++outcome.items;
            return true;
        };
        for (const FileMatches& file : files_) {
            const CataloguedVolume& volume = *file.disc->volume;
            item.volumeId = volume.id;
            item.volume = volume.name;
            item.label = volume.label;
            item.place = &volume.place;
            item.path = Place(file).path;
            openPath.clear();
            if (volume.place.Present())
                JoinPath(openPath, volume.place.path, item.path);
            item.openPath = openPath;
            item.fileSize = file.size;
            if (file.named) {
                item.object = false;
                item.entry = item.number = 0;
                item.type = item.name = {};
                item.size = file.size;
                if (!give())
                    return outcome;
            }
            item.object = true;
            for (std::uint32_t i = file.first; i < file.last; ++i) {
                item.entry = matches_[i].entry;
                item.number = static_cast<int>(matches_[i].number);
                item.type = types_[matches_[i].typeId];
                item.name = names_[matches_[i].nameId];
                item.size = matches_[i].length;
                if (!give())
                    return outcome;
            }
        }
        return outcome;
    }

private:
    static constexpr int kRefBits = 24;

    // The file of `row` with what matched in it, unless it lies on a disc the find leaves out.
    bool Keep(const Statement& row, const FileMatches& matched)
    {
        const auto disc = discs_.find(row.Int(1));
        if (disc == discs_.end())
            return false;
        FileMatches& file = files_.emplace_back(matched);
        file.disc = &disc->second;
        file.size = row.Int(3);
        file.blobPath = row.IsBlob(2);
        const std::string_view path = row.Bytes(2);
        file.pathStart = paths_.size();
        file.pathSize = path.size();
        paths_.append(path);
        return true;
    }

    // "PIANOS/GRAND.KRZ on SAMPLES1", the first of `files` there is, to name a damaged row by.
    std::string FileNamed(const std::vector<std::int64_t>& files) const
    {
        Statement row(db_, "SELECT f.path, v.name FROM files f JOIN volumes v ON v.id = f.volume_id WHERE f.id = ?1");
        for (const std::int64_t file : files)
            if (row.Bind(1, file).Step())
                return ShownName(row.Bytes(0), ShownFor::terminal) + " on " + ShownName(row.Bytes(1), ShownFor::terminal);
        return "a file";
    }
    static constexpr std::uint64_t kNamed = (std::uint64_t{1} << kRefBits) - 1;

    void Hit(std::int64_t file, std::size_t ref)
    {
        if (file < 0 || file >> (64 - kRefBits))
            throw std::length_error("more matches than a find can list"); // files past 2^40
        hits_.push_back(static_cast<std::uint64_t>(file) << kRefBits | ref);
    }
    ListedPlace Place(const FileMatches& file) const
    {
        return {file.disc->rank, file.blobPath, std::string_view(paths_).substr(file.pathStart, file.pathSize)};
    }

    Database& db_;
    const FindQuery& query_;
    std::unordered_map<std::int64_t, Disc> discs_;
    TextsById types_, names_;
    std::vector<std::int64_t> contentIds_, namedFiles_;
    std::vector<Match> matches_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contents_; // each content's matches
    std::vector<std::uint64_t> hits_;
    std::vector<FileMatches> files_;
    std::string paths_;
};

} // namespace

const std::vector<std::string>& KnownObjectTypes()
{
    static const std::vector<std::string> types = [] {
        std::vector<std::string> names;
        for (int code = 0; code < 256; ++code)
            for (const std::int16_t number : {0, 16}) { // 16 of code 100 is the master table
                const std::string& name = KRZFile::TypeNameOf(static_cast<std::uint8_t>(code), number);
                if (name.front() != '[' && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        return names;
    }();
    return types;
}

CatalogueFinder::CatalogueFinder(Database& db, const SystemTables& tables) : db_(db), tables_(tables) { Refresh(); }

void CatalogueFinder::Refresh()
{
    // Without the volumes' counts, which a find does not show: they read every file's row.
    volumes_.clear();
    ReadVolumes(db_, false, volumes_);
    for (CataloguedVolume& volume : volumes_)
        volume.place = PlaceOf(volume, tables_);
}

CatalogueFinder::Outcome CatalogueFinder::Find(const FindQuery& query,
                                               const std::function<void(const FoundItem&)>& found)
{
    if (query.text.size() > kMaxFindBytes)
        throw CatalogueError("the text to find is " + std::to_string(query.text.size()) +
                             " bytes long; no name is longer than " + std::to_string(kMaxFindBytes) +
                             " bytes, so a find takes at most that");
    const ReadTransaction transaction(db_);
    CheckType(db_, query.type);
    Search search(db_, query, volumes_);
    search.FindNames();
    search.FindContents();
    search.FindFiles();
    return search.HandOver(found);
}
