/*
 * Works out what a listing of .krz files ought to hold and reports where a real one departs from
 * it. ExactRecord turns a read KRZFile into a record of plain texts, Expected reshapes a list of
 * such records to what one set of Shows calls for, and Compare pairs that with the records read
 * back, by path, and lists the mismatches. CutAtLimit is the last step of Expected, since it
 * shortens both the files and the totals already made. Nothing is kept between calls: the
 * functions share only the records handed from one to the next.
 */
#include "face_records.h"

#include "krz/krz_file.h"
#include "krz/latin1.h"
#include "text/shown_name.h"
#include "text/size_text.h"
#include "tree_generator.h"

#include <algorithm>
#include <tuple>

namespace faces {

using tree_generator::EscapedName;

namespace {

// "a/b/c.krz" gives "a/b"; a path without a slash gives "", which CutAtLimit treats as a directory
// like the others.
std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An object's name (in UTF-8) in a line: its control characters show as "?".
std::string ShownObjectName(const std::string& name) { return ShownName(name); }

// Ten spaces are added before the cut, so a short type is padded and a long one loses its end:
// "Keymap" gains four spaces.
std::string TypeColumn(const std::string& type) { return (type + std::string(10, ' ')).substr(0, 10); }

// The records hold sizes as decimal text, parsed again here; an unset size counts as 0, and text
// that is no number makes std::stoll throw.
std::string SizeText(const std::optional<std::string>& bytes, const std::string& separator)
{
    return Bkm(bytes ? std::stoll(*bytes) : 0, separator);
}

// Expected tests a record's valid field against the text "true", so the spelling here and there
// must agree.
std::string Bool(bool value) { return value ? "true" : "false"; }

// Quotes keep a field that is set but empty, shown as "", apart from one that is unset.
std::string Shown(const std::optional<std::string>& value)
{
    return value ? "\"" + EscapedName(*value) + "\"" : std::string("(nothing)");
}

// The records as the list holds them when it takes `limit` lines: the
// file whose lines reach past it keeps those that fit, and no file follows.
void CutAtLimit(FaceResult& result, const std::vector<std::string>& dirs, int limit)
{
    // Example with limit 10: a first file with 3 objects takes 2 lines and then 5, so 7. A second
    // in the same directory with 4 objects brings its file line to 8, leaving room for 2 of its 6
    // further lines: the summary and one object.
    long lines = 0;
    // Unset at first, so that the first file gets a directory line even when its directory is "".
    std::optional<std::string> directory;
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        FileRecord& file = result.files[i];
        lines += directory != dirs[i] ? 2 : 1; // the directory line when it is a new one, the file line
        directory = dirs[i];
        const long room = limit - lines;
        // The file line itself does not fit, so this file goes too, also when its directory line
        // would still have fitted.
        if (room < 0) {
            result.files.resize(i);
            result.totals.reset();
            return;
        }
        const long objects = file.objects ? static_cast<long>(file.objects->size()) : 0;
        const long detail = 1 + objects + 1; // summary or not-K2000 line, object lines, blank line
        if (detail <= room) {
            lines += detail;
            continue;
        }
        // The blank line counts as well: with 4 objects and room for 5 lines all objects stay, yet
        // the file is marked cut.
        file.cut = true;
        // Only the file line fits; what the summary and object lines would have told is unset, not
        // zero, as Compare tells the two apart.
        if (room == 0) {
            file.valid = file.count = file.sizeOfFile = file.sizeOfObjects = file.sizeOfSamples = std::nullopt;
            file.objects.reset();
        } else if (file.objects) {
            // One line of the room goes to the summary, hence room - 1.
            file.objects->resize(static_cast<std::size_t>(std::min(objects, room - 1)));
        }
        result.files.resize(i + 1);
        result.totals.reset();
        return;
    }
    // All files fitted, but the totals line needs one more line of its own.
    if (result.totals && lines + 1 > limit)
        result.totals.reset();
}

} // namespace

std::string ShownPath(std::string_view path) { return ShownName(path); }

// Counts and sizes become decimal text, which Expected can parse again; opens and error stay
// unset.
FileRecord ExactRecord(const std::string& path, const KRZFile& krz)
{
    FileRecord file;
    file.path = path;
    file.valid = Bool(krz.Valid);
    file.farmFile = Bool(krz.FarmFile);
    file.damaged = Bool(krz.Damaged());
    file.count = std::to_string(krz.OBJCount);
    file.sizeOfFile = std::to_string(krz.SizeOfFile);
    file.sizeOfObjects = std::to_string(krz.SizeOfObjects);
    file.sizeOfSamples = std::to_string(krz.SizeOfSamples);
    // Set even when there are no objects: an empty list and an unset one are different to Compare.
    file.objects.emplace();
    // The reader's objects are numbered from 1, up to and including OBJCount.
    for (int i = 1; i <= krz.OBJCount; ++i)
        file.objects->push_back({std::to_string(krz.number(i)), krz.TypeName(i), Latin1ToUtf8(krz.Name(i)),
                                 std::to_string(krz.Length(i))});
    return file;
}

// Without listing or listText a record is copied exact and then trimmed; otherwise a blank record
// is filled with what the lines show. Both ways add one entry per reference file, so dirs[i] stays
// the directory of result.files[i].
FaceResult Expected(const std::vector<FileRecord>& reference, const Shows& shows)
{
    FaceResult result;
    std::int64_t files = 0, objects = 0, samples = 0;
    // Exact, because two directories can look alike once shown: names that differ only in a
    // control byte both show "?" there, yet each has its own directory line.
    std::vector<std::string> dirs; // of each file, exact
    for (const FileRecord& r : reference) {
        dirs.push_back(Parent(r.path));
        // The sums come from the reference, before objects are dropped or files cut below; a file
        // that is not valid adds to none of them.
        if (r.valid == "true") {
            ++files;
            objects += r.objects ? static_cast<std::int64_t>(r.objects->size()) : 0;
            samples += std::stoll(r.sizeOfSamples.value_or("0"));
        }
        FileRecord e;
        if (!shows.listing && !shows.listText) {
            e = r;
            // The invalid-data entry is the last object, so one is popped and the count made anew:
            // a damaged file with 4 objects is expected with 3.
            if (shows.catalogue && r.damaged == "true" && r.objects && !r.objects->empty()) {
                e.objects->pop_back(); // kept as "damaged" alone
                e.count = std::to_string(e.objects->size());
            }
            // A new record rather than a trimmed one, so that every field but path and objects is
            // unset; a file without objects gets an empty list.
            if (shows.found) {
                FileRecord found;
                found.path = e.path;
                found.objects.emplace();
                for (const ObjectLine& o : e.objects.value_or(std::vector<ObjectLine>{}))
                    found.objects->push_back({o.number, o.type, o.name, {}});
                e = std::move(found);
            }
            result.files.push_back(std::move(e));
            continue;
        }
        e.path = ShownPath(r.path);
        if (shows.opens)
            e.opens = r.path;
        e.error = r.error;
        e.valid = r.valid;
        // For other files the count, sizes and objects stay unset, as their single detail line
        // shows none.
        if (r.valid == "true") {
            e.count = r.count;
            e.sizeOfFile = SizeText(r.sizeOfFile, shows.separator);
            e.sizeOfObjects = SizeText(r.sizeOfObjects, shows.separator);
            e.sizeOfSamples = SizeText(r.sizeOfSamples, shows.separator);
            e.objects.emplace();
            for (const ObjectLine& o : r.objects.value_or(std::vector<ObjectLine>{}))
                e.objects->push_back(shows.listing ? ObjectLine{o.number, TypeColumn(o.type), ShownObjectName(o.name), {}}
                                                   : ObjectLine{o.number, o.type, ShownObjectName(o.name), o.length});
        }
        result.files.push_back(std::move(e));
    }
    if (shows.totals)
        result.totals = "Files: " + std::to_string(files) + "\tSamples: " + Bkm(samples, shows.separator) +
                        "\tObjects: " + std::to_string(objects);
    // Must follow the totals, which the cut may take away.
    if (shows.listLimit > 0)
        CutAtLimit(result, dirs, shows.listLimit);
    return result;
}

// Without a file, as for the totals line, the path and form are left out: "face: totals line:
// expected ..., got ...".
std::string Difference::Text() const
{
    return face + ": " + (file.empty() ? std::string() : EscapedName(file) + " (" + form + "): ") + field + ": expected " +
           expected + ", got " + got;
}

// An empty result means that nothing differs. Files are paired first, and fields are compared only
// within a pair, so one file left out gives one difference and does not shift the files after it.
std::vector<Difference> Compare(const std::string& face, const FaceResult& expectedResult, const FaceResult& gotResult,
                                const Shows& shows, const std::function<std::string(const std::string&)>& formOf)
{
    std::vector<Difference> differences;
    const auto differ = [&](const std::string& file, const std::string& field, const std::string& expected,
                            const std::string& got) {
        differences.push_back({face, file, file.empty() ? std::string() : formOf(file), field, expected, got});
    };
    // The files in the order compared, without copies of their objects.
    std::vector<const FileRecord*> expected, got;
    for (const FileRecord& file : expectedResult.files)
        expected.push_back(&file);
    for (const FileRecord& file : gotResult.files)
        got.push_back(&file);
    // Sorting both sides alike leaves no "place" differences for a face without an order; being
    // stable, it keeps files of equal path in their given order.
    if (!shows.ordered) {
        const auto byPath = [](const FileRecord* a, const FileRecord* b) { return a->path < b->path; };
        std::stable_sort(expected.begin(), expected.end(), byPath);
        std::stable_sort(got.begin(), got.end(), byPath);
    }
    // The longest common run of paths pairs the files; the rest were
    // left out, added or moved.
    const std::size_t n = expected.size(), m = got.size();
    // common[i][j] is the length of the longest common run of expected from i and got from j. The
    // extra row and column of zeros stand for a side that has run out, so the table is filled from
    // the end backwards.
    std::vector<std::vector<std::uint32_t>> common(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = expected[i]->path == got[j]->path ? common[i + 1][j + 1] + 1
                                                           : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> missing, added;
    for (std::size_t i = 0, j = 0; i < n || j < m;) {
        if (i < n && j < m && expected[i]->path == got[j]->path) {
            pairs.emplace_back(i++, j++);
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            // Skipping the expected file loses nothing of the common run; a tie comes here too.
            // Expected A B C against got B C A: A is missing, B and C pair, and the last A is
            // added.
            missing.push_back(i++);
        } else {
            added.push_back(j++);
        }
    }
    for (const std::size_t i : missing) {
        // A path both missing and added has moved: in that example A gives "expected first, got
        // after C". It is still paired, so its fields are compared too, and it leaves `added`, so
        // that no entry is used twice.
        const auto moved = std::find_if(added.begin(), added.end(), [&](std::size_t j) { return got[j]->path == expected[i]->path; });
        if (moved != added.end()) {
            const auto after = [](const std::vector<const FileRecord*>& files, std::size_t k) {
                return k == 0 ? std::string("first") : "after " + EscapedName(files[k - 1]->path);
            };
            differ(expected[i]->path, "place", after(expected, i), after(got, *moved));
            pairs.emplace_back(i, *moved);
            added.erase(moved);
        } else {
            differ(expected[i]->path, "file", "listed", "left out");
        }
    }
    for (const std::size_t j : added)
        differ(got[j]->path, "file", "not listed", "listed");

    for (const auto& [i, j] : pairs) {
        const FileRecord& e = *expected[i];
        const FileRecord& g = *got[j];
        const auto field = [&](const char* name, const std::optional<std::string>& a, const std::optional<std::string>& b) {
            if (a != b)
                differ(e.path, name, Shown(a), Shown(b));
        };
        field("opens", e.opens, g.opens);
        field("error", e.error, g.error);
        field("valid", e.valid, g.valid);
        field("farm file", e.farmFile, g.farmFile);
        field("damaged", e.damaged, g.damaged);
        field("object count", e.count, g.count);
        field("file size", e.sizeOfFile, g.sizeOfFile);
        field("objects size", e.sizeOfObjects, g.sizeOfObjects);
        field("samples size", e.sizeOfSamples, g.sizeOfSamples);
        if (e.cut != g.cut)
            differ(e.path, "cut at the list's limit", Bool(e.cut), Bool(g.cut));
        // A different number of lines is one difference; the objects both sides have are still
        // compared below, by position.
        if (e.objects.has_value() != g.objects.has_value() || (e.objects && e.objects->size() != g.objects->size()))
            differ(e.path, "object lines", e.objects ? std::to_string(e.objects->size()) : "none",
                   g.objects ? std::to_string(g.objects->size()) : "none");
        if (!e.objects || !g.objects)
            continue;
        // Three differing object fields per file are given in full and the rest counted: five give
        // three entries and "2 more differences".
        int shown = 0, more = 0;
        for (std::size_t k = 0; k < std::min(e.objects->size(), g.objects->size()); ++k) {
            const ObjectLine& a = (*e.objects)[k];
            const ObjectLine& b = (*g.objects)[k];
            for (const auto& [name, x, y] : {std::tuple{"number", &a.number, &b.number}, std::tuple{"type", &a.type, &b.type},
                                              std::tuple{"name", &a.name, &b.name}, std::tuple{"length", &a.length, &b.length}})
                if (*x != *y && shown++ < 3)
                    differ(e.path, "object " + std::to_string(k + 1) + " " + name, Shown(*x), Shown(*y));
                else if (*x != *y)
                    ++more;
        }
        if (more)
            differ(e.path, "objects", "", std::to_string(more) + " more differences");
    }
    if (expectedResult.totals != gotResult.totals)
        differ("", "totals line", Shown(expectedResult.totals), Shown(gotResult.totals));
    // Strays are faults of the face by definition, so the expected side's are not looked at.
    for (const std::string& stray : gotResult.strays)
        differ("", "stray", "nothing", stray);
    return differences;
}

} // namespace faces
