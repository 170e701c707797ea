#include "face_records.h"

#include "krz/krz_file.h"
#include "krz/latin1.h"
#include "text/size_text.h"
#include "tree_generator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace faces {

using tree_generator::EscapedName;

namespace {

constexpr std::string_view kIndent = "\t    ";
constexpr std::string_view kNotK2000 = "Not a K2000 File!";
constexpr std::string_view kOverflow = "Too many items for this listbox! (Max: 32700)";
constexpr std::string_view kHint = "Use [Crawl to Disk]";
constexpr std::string_view kNotK2000Message = " is not a K2000 File!";

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Below `root`: "" for the root itself; nullopt for a path outside it.
std::optional<std::string> Below(std::string_view path, std::string_view root)
{
    if (path == root)
        return std::string();
    if (path.size() > root.size() && StartsWith(path, root) && path[root.size()] == '/')
        return std::string(path.substr(root.size() + 1));
    return std::nullopt;
}

// An object's name in a line: a carriage return or line feed shows as "?".
std::string ShownObjectName(std::string name)
{
    std::replace(name.begin(), name.end(), '\r', '?');
    std::replace(name.begin(), name.end(), '\n', '?');
    return name;
}

std::string TypeColumn(const std::string& type) { return (type + std::string(10, ' ')).substr(0, 10); }

std::string SizeText(const std::optional<std::string>& bytes, const std::string& separator)
{
    return Bkm(bytes ? std::stoll(*bytes) : 0, separator);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

std::string Shown(const std::optional<std::string>& value)
{
    return value ? "\"" + EscapedName(*value) + "\"" : std::string("(nothing)");
}

// The records as the list holds them when it takes `limit` lines: the
// file whose lines reach past it keeps those that fit, and no file follows.
void CutAtLimit(FaceResult& result, const std::vector<std::string>& dirs, int limit)
{
    long lines = 0;
    std::optional<std::string> directory;
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        FileRecord& file = result.files[i];
        lines += directory != dirs[i] ? 2 : 1; // the directory line when it is a new one, the file line
        directory = dirs[i];
        const long room = limit - lines;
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
        file.cut = true;
        if (room == 0) {
            file.valid = file.count = file.sizeOfFile = file.sizeOfObjects = file.sizeOfSamples = std::nullopt;
            file.objects.reset();
        } else if (file.objects) {
            file.objects->resize(static_cast<std::size_t>(std::min(objects, room - 1)));
        }
        result.files.resize(i + 1);
        result.totals.reset();
        return;
    }
    if (result.totals && lines + 1 > limit)
        result.totals.reset();
}

// A summary line after its indent: the object count and the three size
// texts; false when it is none.
bool ReadSummary(std::string_view body, FileRecord& file)
{
    const auto objects = body.find(" Objects, File size: ");
    const auto samples = body.find(", Samples: ");
    const auto area = body.rfind(", Objects: ");
    if (objects == std::string_view::npos || samples == std::string_view::npos || area == std::string_view::npos ||
        !(objects < samples && samples < area))
        return false;
    const std::size_t fileAt = objects + std::string_view(" Objects, File size: ").size();
    file.valid = "true";
    file.count = std::string(body.substr(0, objects));
    file.sizeOfFile = std::string(body.substr(fileAt, samples - fileAt));
    file.sizeOfSamples = std::string(body.substr(samples + 11, area - samples - 11));
    file.sizeOfObjects = std::string(body.substr(area + 11));
    file.objects.emplace();
    return true;
}

// An object line after its indent: number, tab, the type column, a space, the name.
bool ReadObjectLine(std::string_view body, FileRecord& file)
{
    const auto tab = body.find('\t');
    if (tab == std::string_view::npos || !file.objects || body.size() < tab + 1 + 10 + 1 || body[tab + 11] != ' ')
        return false;
    file.objects->push_back(
        {std::string(body.substr(0, tab)), std::string(body.substr(tab + 1, 10)), std::string(body.substr(tab + 12)), {}});
    return true;
}

} // namespace

std::string ShownPath(std::string_view path)
{
    std::string shown(path);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

FileRecord ExactRecord(const std::string& path, const KRZFile& krz)
{
    FileRecord file;
    file.path = path;
    file.valid = Bool(krz.Valid);
    file.farmFile = Bool(krz.FarmFile);
    // A real object is never 0 bytes long: an entry of 0 is the invalid-data entry.
    file.damaged = Bool(krz.OBJCount > 0 && krz.Length(krz.OBJCount) == 0);
    file.count = std::to_string(krz.OBJCount);
    file.sizeOfFile = std::to_string(krz.SizeOfFile);
    file.sizeOfObjects = std::to_string(krz.SizeOfObjects);
    file.sizeOfSamples = std::to_string(krz.SizeOfSamples);
    file.objects.emplace();
    for (int i = 1; i <= krz.OBJCount; ++i)
        file.objects->push_back({std::to_string(krz.number(i)), krz.TypeName(i), Latin1ToUtf8(krz.Name(i)),
                                 std::to_string(krz.Length(i))});
    return file;
}

FaceResult Expected(const std::vector<FileRecord>& reference, const Shows& shows)
{
    FaceResult result;
    std::int64_t files = 0, objects = 0, samples = 0;
    std::vector<std::string> dirs; // of each file, exact
    for (const FileRecord& r : reference) {
        dirs.push_back(Parent(r.path));
        if (r.valid == "true") {
            ++files;
            objects += r.objects ? static_cast<std::int64_t>(r.objects->size()) : 0;
            samples += std::stoll(r.sizeOfSamples.value_or("0"));
        }
        FileRecord e;
        if (!shows.listing && !shows.listText) {
            e = r;
            if (shows.catalogue && r.damaged == "true" && r.objects && !r.objects->empty()) {
                e.objects->pop_back(); // kept as "damaged" alone
                e.count = std::to_string(e.objects->size());
            }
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
    if (shows.listLimit > 0)
        CutAtLimit(result, dirs, shows.listLimit);
    return result;
}

namespace {

std::vector<std::string> SplitLines(const std::string& text, std::string_view lineEnd, std::vector<std::string>& strays)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(lineEnd, at);
        if (end == std::string::npos) {
            strays.push_back("a last line without its line end: " + EscapedName(text.substr(at)));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        if (lines.back().find_first_of("\r\n") != std::string::npos)
            strays.push_back("a line holding a bare line end: " + EscapedName(lines.back()));
        at = end + lineEnd.size();
    }
    return lines;
}

} // namespace

FaceResult ReadListing(const std::vector<std::string>& lines, const std::string& root, const Shows& shows,
                       const std::vector<std::string>* opens)
{
    FaceResult result;
    std::string dir;
    bool inFile = false; // between a file line and its blank line
    bool atLimit = false;
    const auto stray = [&](std::size_t i, const char* why) {
        result.strays.push_back("line " + std::to_string(i + 1) + " (" + why + "): " + EscapedName(lines[i]));
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (opens) {
            // A file's line, summary line and object lines lead to it; its
            // not-K2000 line and every other line lead nowhere.
            const std::string leads = i < opens->size() ? (*opens)[i] : std::string();
            const bool limitLine = (line == kOverflow || line == kHint) && shows.listLimit > 0;
            const bool ofFile = !limitLine && !atLimit && !line.empty() &&
                                (inFile ? line != std::string(kIndent) + std::string(kNotK2000) : StartsWith(line, "\t"));
            if (!ofFile && !leads.empty())
                stray(i, ("leads to " + EscapedName(leads)).c_str());
            if (ofFile && inFile && leads != root + "/" + result.files.back().opens.value_or(""))
                stray(i, ("leads to \"" + EscapedName(leads) + "\", not to its file").c_str());
        }
        if (atLimit) {
            if (!(shows.hintAtLimit && line == kHint && i + 1 == lines.size()))
                stray(i, "after the overflow line");
            continue;
        }
        if (line == kOverflow && shows.listLimit > 0) {
            if (inFile)
                result.files.back().cut = true;
            atLimit = true;
            if (shows.hintAtLimit && i + 1 == lines.size())
                stray(i, "no hint line after it");
            continue;
        }
        if (inFile) {
            FileRecord& file = result.files.back();
            if (line.empty()) {
                inFile = false;
            } else if (!StartsWith(line, kIndent)) {
                stray(i, "not a line of a file");
            } else if (const std::string_view body = std::string_view(line).substr(kIndent.size()); body == kNotK2000) {
                if (file.valid)
                    stray(i, "a second summary");
                file.valid = "false";
            } else if (!file.valid && ReadSummary(body, file)) {
            } else if (!ReadObjectLine(body, file)) {
                stray(i, "neither summary nor object line");
            }
            continue;
        }
        if (StartsWith(line, "/")) {
            const auto below = Below(line, root);
            if (!below)
                stray(i, "a directory outside the root");
            dir = below.value_or(line);
        } else if (StartsWith(line, "\t")) {
            FileRecord file;
            file.path = dir.empty() ? line.substr(1) : dir + "/" + line.substr(1);
            if (opens && i < opens->size())
                file.opens = Below((*opens)[i], root).value_or((*opens)[i]);
            result.files.push_back(std::move(file));
            inFile = true;
        } else if (StartsWith(line, "Files: ") && !result.totals && i + 1 == lines.size()) {
            result.totals = line;
        } else {
            stray(i, "not a line of a listing");
        }
    }
    if (inFile && !atLimit)
        result.strays.push_back("the last file has no blank line");
    return result;
}

FaceResult ReadListingText(const std::string& text, const std::string& root, const Shows& shows)
{
    std::vector<std::string> strays;
    const std::vector<std::string> lines = SplitLines(text, shows.lineEnd, strays);
    FaceResult result = ReadListing(lines, root, shows);
    result.strays.insert(result.strays.begin(), strays.begin(), strays.end());
    return result;
}

FaceResult ReadJsonLines(const std::string& text, const std::string& root)
{
    FaceResult result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const QByteArray line = QByteArray::fromStdString(text.substr(at, end - at));
        at = end + 1;
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        if (error.error != QJsonParseError::NoError || o.isEmpty()) {
            result.strays.push_back("not a JSON record: " + EscapedName(line.toStdString()));
            continue;
        }
        FileRecord file;
        const std::string path = o.contains("file_base64") ? QByteArray::fromBase64(o["file_base64"].toString().toLatin1()).toStdString()
                                                           : o["file"].toString().toStdString();
        file.path = Below(path, root).value_or(path);
        const auto text = [&](const char* key) -> std::optional<std::string> {
            if (!o.contains(key))
                return std::nullopt;
            const QJsonValue v = o[key];
            if (v.isBool())
                return Bool(v.toBool());
            if (v.isDouble())
                return std::to_string(v.toInteger());
            return v.toString().toStdString();
        };
        file.error = text("error");
        file.valid = text("valid");
        file.farmFile = text("farm_file");
        file.damaged = text("damaged");
        file.sizeOfFile = text("size_of_file");
        file.sizeOfObjects = text("size_of_objects");
        file.sizeOfSamples = text("size_of_samples");
        if (o.contains("objects")) {
            file.objects.emplace();
            for (const QJsonValue& v : o["objects"].toArray()) {
                const QJsonObject object = v.toObject();
                file.objects->push_back({std::to_string(object["number"].toInteger()), object["type"].toString().toStdString(),
                                         object["name"].toString().toStdString(),
                                         std::to_string(object["length"].toInteger())});
            }
            file.count = std::to_string(file.objects->size());
        }
        result.files.push_back(std::move(file));
    }
    return result;
}

FaceResult ReadListText(const std::string& text, const std::string& root, const Shows& shows)
{
    FaceResult result;
    const std::vector<std::string> lines = SplitLines(text, shows.lineEnd, result.strays);
    const auto path = [&](std::string_view shown) { return Below(shown, root).value_or(std::string(shown)); };
    for (std::size_t i = 0; i < lines.size();) {
        // A blank line between two files.
        if (!result.files.empty()) {
            if (!lines[i].empty())
                result.strays.push_back("no blank line before " + EscapedName(lines[i]));
            else if (++i == lines.size())
                result.strays.push_back("a blank line at the end");
            if (i == lines.size())
                break;
        }
        const std::string& line = lines[i];
        FileRecord file;
        if (line.size() > kNotK2000Message.size() &&
            line.compare(line.size() - kNotK2000Message.size(), kNotK2000Message.size(), kNotK2000Message) == 0) {
            file.path = path(std::string_view(line).substr(0, line.size() - kNotK2000Message.size()));
            file.valid = "false";
            result.files.push_back(std::move(file));
            ++i;
            continue;
        }
        if (i + 4 >= lines.size() || !StartsWith(lines[i + 1], "File size: ") || !StartsWith(lines[i + 2], "Objects: ") ||
            !StartsWith(lines[i + 3], "Samples: ") || lines[i + 4].find(" Objects") == std::string::npos) {
            result.strays.push_back("not the start of a file: " + EscapedName(line));
            ++i;
            continue;
        }
        file.path = path(line);
        file.valid = "true";
        file.sizeOfFile = lines[i + 1].substr(11);
        file.sizeOfObjects = lines[i + 2].substr(9);
        file.sizeOfSamples = lines[i + 3].substr(9);
        file.count = lines[i + 4].substr(0, lines[i + 4].find(" Objects"));
        file.objects.emplace();
        i += 5;
        const long count = std::atol(file.count->c_str());
        for (long k = 0; k < count && i < lines.size(); ++k, ++i) {
            const std::string& row = lines[i];
            const auto first = row.find('\t'), last = row.rfind('\t');
            const auto type = last == std::string::npos || last == 0 ? std::string::npos : row.rfind('\t', last - 1);
            if (first == std::string::npos || type == std::string::npos || type < first) {
                result.strays.push_back("not a row: " + EscapedName(row));
                continue;
            }
            file.objects->push_back({row.substr(0, first), row.substr(type + 1, last - type - 1),
                                     first == type ? std::string() : row.substr(first + 1, type - first - 1),
                                     row.substr(last + 1)});
        }
        result.files.push_back(std::move(file));
    }
    return result;
}

FaceResult ReadFound(const std::string& text)
{
    FaceResult result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const QByteArray line = QByteArray::fromStdString(text.substr(at, end - at));
        at = end + 1;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const std::string path = o.contains("path_base64") ? QByteArray::fromBase64(o["path_base64"].toString().toLatin1()).toStdString()
                                                           : o["path"].toString().toStdString();
        if (!o.contains("name")) {
            result.files.push_back({});
            result.files.back().path = path;
            result.files.back().objects.emplace();
        } else if (result.files.empty() || result.files.back().path != path) {
            result.strays.push_back("an object before its file: " + EscapedName(line.toStdString()));
        } else {
            result.files.back().objects->push_back({std::to_string(o["number"].toInteger()),
                                                    o["type"].toString().toStdString(), o["name"].toString().toStdString(), {}});
        }
    }
    return result;
}

std::string Difference::Text() const
{
    return face + ": " + (file.empty() ? std::string() : EscapedName(file) + " (" + form + "): ") + field + ": expected " +
           expected + ", got " + got;
}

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
    if (!shows.ordered) {
        const auto byPath = [](const FileRecord* a, const FileRecord* b) { return a->path < b->path; };
        std::stable_sort(expected.begin(), expected.end(), byPath);
        std::stable_sort(got.begin(), got.end(), byPath);
    }
    // The longest common run of paths pairs the files; the rest were
    // left out, added or moved.
    const std::size_t n = expected.size(), m = got.size();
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
            missing.push_back(i++);
        } else {
            added.push_back(j++);
        }
    }
    for (const std::size_t i : missing) {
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
        if (e.objects.has_value() != g.objects.has_value() || (e.objects && e.objects->size() != g.objects->size()))
            differ(e.path, "object lines", e.objects ? std::to_string(e.objects->size()) : "none",
                   g.objects ? std::to_string(g.objects->size()) : "none");
        if (!e.objects || !g.objects)
            continue;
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
    for (const std::string& stray : gotResult.strays)
        differ("", "stray", "nothing", stray);
    return differences;
}

} // namespace faces
