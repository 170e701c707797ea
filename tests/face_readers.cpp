// Reading each face's output back into records.
#include "face_records.h"

#include "tree_generator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace faces {

using tree_generator::EscapedName;

namespace {

// A file's own line starts with a single tab, and its detail lines with that tab and four spaces.
// Both pass a test for "\t", so ReadListing needs its inFile state to tell them apart.
constexpr std::string_view kIndent = "\t    ";
constexpr std::string_view kNotK2000 = "Not a K2000 File!";
constexpr std::string_view kOverflow = "Too many items for this listbox! (Max: 32700)";
constexpr std::string_view kHint = "Use [Crawl to Disk]";
constexpr std::string_view kNotK2000Message = " is not a K2000 File!";

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Below `root`: "" for the root itself; nullopt for a path outside it.
std::optional<std::string> Below(std::string_view path, std::string_view root)
{
    // The root is expected without a trailing slash. For root "/a/b", "/a/b/c" gives "c", while
    // "/a/bc" gives nullopt because the character after the root is not a slash.
    if (path == root)
        return std::string();
    if (path.size() > root.size() && StartsWith(path, root) && path[root.size()] == '/')
        return std::string(path.substr(root.size() + 1));
    return std::nullopt;
}

// A summary line after its indent: the object count and the three size
// texts; false when it is none.
bool ReadSummary(std::string_view body, FileRecord& file)
{
    // In "3 Objects, File size: 10K, Samples: 4K, Objects: 6K" the markers are found at 1, 25 and
    // 38, so the texts cut out are "3", "10K", "4K" and "6K". Nothing is written to the record
    // until all three are found in this order, so the caller can still try the line as something
    // else after a false.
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
    // 11 is the length of ", Samples: " and also of ", Objects: " below.
    file.sizeOfSamples = std::string(body.substr(samples + 11, area - samples - 11));
    file.sizeOfObjects = std::string(body.substr(area + 11));
    // An empty list, unlike an unset one, means a summary was read; ReadObjectLine refuses lines
    // until it is set.
    file.objects.emplace();
    return true;
}

// An object line after its indent: number, tab, the type column, a space, the name.
bool ReadObjectLine(std::string_view body, FileRecord& file)
{
    // The type column is exactly 10 characters and keeps its padding. With the tab at 1, the type
    // is at 2 to 11, the space at 12 and the name from 13. The size check makes sure the space
    // exists, and it lets an empty name through.
    const auto tab = body.find('\t');
    if (tab == std::string_view::npos || !file.objects || body.size() < tab + 1 + 10 + 1 || body[tab + 11] != ' ')
        return false;
    file.objects->push_back(
        {std::string(body.substr(0, tab)), std::string(body.substr(tab + 1, 10)), std::string(body.substr(tab + 12)), {}});
    return true;
}


// Splits at lineEnd, which must not be empty or the loop would not advance. Text after the last
// line end is reported and dropped; a line with a stray CR or LF inside is reported but still
// returned, so that the readers can go on.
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

// Reads the lines as a small state machine: a directory line sets dir, a tabbed line opens a file,
// and a blank line closes it. Lines that don't fit become strays and reading goes on, so one bad
// line doesn't hide the rest. Without leads, the checks of where lines lead are skipped and opens
// stays unset.
FaceResult ReadListing(const std::vector<std::string>& lines, const std::string& root, const Shows& shows,
                       const std::vector<LineLead>* leads)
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
        // Runs before the line is parsed, so inFile and the file's record still describe the state
        // the line was met in.
        if (leads) {
            // A file's line, summary line and object lines lead to it, an
            // object's line to its row; its not-K2000 line and every other
            // line lead nowhere.
            const LineLead lead = i < leads->size() ? (*leads)[i] : LineLead{};
            const bool limitLine = (line == kOverflow || line == kHint) && shows.listLimit > 0;
            const bool ofFile = !limitLine && !atLimit && !line.empty() &&
                                (inFile ? line != std::string(kIndent) + std::string(kNotK2000) : StartsWith(line, "\t"));
            if (!ofFile && !lead.path.empty())
                stray(i, ("leads to " + EscapedName(lead.path)).c_str());
            if (ofFile && inFile) {
                const FileRecord& file = result.files.back();
                const bool objectLine = file.valid && file.objects;
                // The line's own object is not in the list yet, so its row is the size plus one:
                // after two objects the next line must lead to row 3. The summary line comes
                // before the list exists and must lead to row 0.
                const int object = objectLine ? static_cast<int>(file.objects->size()) + 1 : 0;
                // The file's later lines are held to the path its first line led to, not to the
                // path shown in the list.
                if (lead.path != root + "/" + file.opens.value_or("") || lead.object != object)
                    stray(i, ("leads to \"" + EscapedName(lead.path) + "\", row " + std::to_string(lead.object) +
                              ", not to its file, row " + std::to_string(object))
                                 .c_str());
            }
        }
        // Once the limit is hit, parsing stops for good: the hint is accepted as the very last
        // line, and anything else is a stray.
        if (atLimit) {
            if (!(shows.hintAtLimit && line == kHint && i + 1 == lines.size()))
                stray(i, "after the overflow line");
            continue;
        }
        // Tested ahead of the inFile branch because the limit can fall in the middle of a file.
        // That file is then marked as cut, since its objects may be incomplete. With no limit set,
        // the same text is read as an ordinary line.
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
                // The file stays open after such a line; a blank line is what closes it.
                stray(i, "not a line of a file");
            } else if (const std::string_view body = std::string_view(line).substr(kIndent.size()); body == kNotK2000) {
                // A valid already set means a summary or a first not-K2000 line came before. The
                // object list stays unset for a file that has just this line, so object lines
                // after it are strays.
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
            // For the root itself this is "", and the files below then get their bare names as
            // paths. A directory outside the root keeps its full path.
            dir = below.value_or(line);
        } else if (StartsWith(line, "\t")) {
            FileRecord file;
            file.path = dir.empty() ? line.substr(1) : dir + "/" + line.substr(1);
            if (leads && i < leads->size()) {
                // Kept apart from path, which is built from the shown text, so the two can be
                // compared.
                file.opens = Below((*leads)[i].path, root).value_or((*leads)[i].path);
                if ((*leads)[i].object != 0)
                    stray(i, ("leads to row " + std::to_string((*leads)[i].object)).c_str());
            }
            result.files.push_back(std::move(file));
            // The totals line is accepted once and just as the last line; elsewhere it is a stray,
            // as is a blank line outside a file.
            inFile = true;
        } else if (StartsWith(line, "Files: ") && !result.totals && i + 1 == lines.size()) {
            result.totals = line;
        } else {
            stray(i, "not a line of a listing");
        }
    }
    // A list cut at its limit may end inside a file, so the closing blank line is not asked for
    // there.
    if (inFile && !atLimit)
        result.strays.push_back("the last file has no blank line");
    return result;
}

FaceResult ReadListingText(const std::string& text, const std::string& root, const Shows& shows)
{
    std::vector<std::string> strays;
    const std::vector<std::string> lines = SplitLines(text, shows.lineEnd, strays);
    FaceResult result = ReadListing(lines, root, shows);
    // Strays from the splitting go ahead of those from the parsing.
    result.strays.insert(result.strays.begin(), strays.begin(), strays.end());
    return result;
}

FaceResult ReadJsonLines(const std::string& text, const std::string& root)
{
    FaceResult result;
    std::size_t at = 0;
    while (at < text.size()) {
        // An unterminated last line is still read here: end becomes the text's size, and at then
        // moves past it and ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const QByteArray line = QByteArray::fromStdString(text.substr(at, end - at));
        at = end + 1;
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        // Valid JSON that is not an object, such as an array, also gives an empty object and is
        // reported.
        if (error.error != QJsonParseError::NoError || o.isEmpty()) {
            result.strays.push_back("not a JSON record: " + EscapedName(line.toStdString()));
            continue;
        }
        FileRecord file;
        // The base64 form wins when present, and its decoded bytes are used as they are, without
        // passing through a QString.
        const std::string path = o.contains("file_base64") ? QByteArray::fromBase64(o["file_base64"].toString().toLatin1()).toStdString()
                                                           : o["file"].toString().toStdString();
        file.path = Below(path, root).value_or(path);
        // A missing key stays nullopt, which keeps it distinct from an empty text. Booleans and
        // numbers become texts such as "true" and "1024", so they fit the same fields as the texts
        // the other readers cut out.
        const auto text = [&](const char* key) -> std::optional<std::string> {
            if (!o.contains(key))
                return std::nullopt;
            const QJsonValue v = o[key];
            if (v.isBool())
                return std::string(v.toBool() ? "true" : "false");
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
            // Counted from the array; a record without "objects" leaves both the list and the
            // count unset.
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
    // The loop has no step of its own: each path through the body moves i past what it has read.
    for (std::size_t i = 0; i < lines.size();) {
        // A blank line between two files.
        if (!result.files.empty()) {
            // When the blank line is missing, the line is reported but still read as the start of
            // the next file.
            if (!lines[i].empty())
                result.strays.push_back("no blank line before " + EscapedName(lines[i]));
            else if (++i == lines.size())
                result.strays.push_back("a blank line at the end");
            if (i == lines.size())
                break;
        }
        const std::string& line = lines[i];
        FileRecord file;
        // The strict size test requires a path in front of the message.
        if (line.size() > kNotK2000Message.size() &&
            line.compare(line.size() - kNotK2000Message.size(), kNotK2000Message.size(), kNotK2000Message) == 0) {
            file.path = path(std::string_view(line).substr(0, line.size() - kNotK2000Message.size()));
            file.valid = "false";
            result.files.push_back(std::move(file));
            ++i;
            continue;
        }
        // A valid file starts with five lines: path, three sizes and the object count. If they
        // don't match, one line is skipped and the next is tried, so reading can pick up again at
        // a later file.
        if (i + 4 >= lines.size() || !StartsWith(lines[i + 1], "File size: ") || !StartsWith(lines[i + 2], "Objects: ") ||
            !StartsWith(lines[i + 3], "Samples: ") || lines[i + 4].find(" Objects") == std::string::npos) {
            result.strays.push_back("not the start of a file: " + EscapedName(line));
            ++i;
            continue;
        }
        file.path = path(line);
        file.valid = "true";
        // 11 and 9 are the lengths of the labels checked above.
        file.sizeOfFile = lines[i + 1].substr(11);
        file.sizeOfObjects = lines[i + 2].substr(9);
        file.sizeOfSamples = lines[i + 3].substr(9);
        file.count = lines[i + 4].substr(0, lines[i + 4].find(" Objects"));
        file.objects.emplace();
        i += 5;
        const long count = std::atol(file.count->c_str());
        // Bounded by the lines as well as by the stated count, so a text that ends early is not
        // overrun. A row beyond the count is met by the blank line check of the next round.
        for (long k = 0; k < count && i < lines.size(); ++k, ++i) {
            const std::string& row = lines[i];
            // A row is number, name, type and length, cut from both ends because the name may hold
            // tabs itself: "7\tA\tB\tKeymap\t120" has first at 1, type at 5 and last at 12, which
            // leaves "A\tB" as the name. A last of 0 is ruled out first, as last - 1 would wrap
            // round and search the whole row.
            const auto first = row.find('\t'), last = row.rfind('\t');
            const auto type = last == std::string::npos || last == 0 ? std::string::npos : row.rfind('\t', last - 1);
            if (first == std::string::npos || type == std::string::npos || type < first) {
                result.strays.push_back("not a row: " + EscapedName(row));
                continue;
            }
            // With two tabs, first and type are the same one and there is no name; the length type
            // - first - 1 would wrap round and take in the rest of the row.
            file.objects->push_back({row.substr(0, first), row.substr(type + 1, last - type - 1),
                                     first == type ? std::string() : row.substr(first + 1, type - first - 1),
                                     row.substr(last + 1)});
        }
        result.files.push_back(std::move(file));
    }
    return result;
}

// A record without "name" opens a file, and the objects after it must repeat its path. Paths are
// kept whole, as there is no root to take off.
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
            // A file with no objects found thus has an empty list, not an unset one.
            result.files.back().objects.emplace();
        } else if (result.files.empty() || result.files.back().path != path) {
            // Just the latest file is compared, so an object that comes after another file has
            // begun is reported and dropped.
            result.strays.push_back("an object before its file: " + EscapedName(line.toStdString()));
        } else {
            result.files.back().objects->push_back({std::to_string(o["number"].toInteger()),
                                                    o["type"].toString().toStdString(), o["name"].toString().toStdString(), {}});
        }
    }
    return result;
}

} // namespace faces
