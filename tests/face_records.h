#pragma once

// One record per file, whatever face of the program listed it: the sweep
// window's list, report and saved list, `krz sweep` in text and JSON,
// `krz list`, the catalogue. Each face's output is read back into records
// (the test reads our own output on purpose: it is what a user gets), the
// reference is turned into what that face is meant to show of it, and the
// two are compared field by field.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KRZFile;

namespace faces {

// One catalogue entry as a face shows it; a field the face does not show is empty.
struct ObjectLine {
    std::string number, type, name, length;
};

// One file as a face shows it; a field the face does not show is unset.
struct FileRecord {
    std::string path;                 // below the tree's root, as the face shows it
    std::optional<std::string> opens; // the exact path a line of it opens in the browser
    std::optional<std::string> valid, farmFile, damaged, count, sizeOfFile, sizeOfObjects, sizeOfSamples, error;
    std::optional<std::vector<ObjectLine>> objects;
    bool cut = false; // its lines end at the list's limit
};

// What one face gave: its files in its order, its totals line, and what it
// gave that no file owns (each one a difference).
struct FaceResult {
    std::vector<FileRecord> files;
    std::optional<std::string> totals;
    std::vector<std::string> strays;
};

// What a face is meant to show of a file, and how: the differences between
// the faces that are meant, in one place. Beyond these: an ISO image, a zip
// and a FAT image hold less of a tree (tree_generator::HeldBy says what),
// and the window's sweep ends at the first file it cannot read, where krz
// goes on (the generated trees hold none).
struct Shows {
    // The listing lines (the window's list, report and saved list, `krz
    // sweep`): names with control bytes as "?" and object names with CR and
    // LF as "?"; sizes as size text; a summary line or the not-K2000 line;
    // object lines with the type cut or padded to 10 columns and no length;
    // no farm file, no damaged (the invalid-data entry is an object line).
    bool listing = false;
    // `krz list`'s text: names and sizes as the listing shows them, the
    // type whole, the length; no farm file, no damaged.
    bool listText = false;
    // The catalogue keeps the invalid-data entry as "damaged" alone, not as
    // an object (nor in the count).
    bool catalogue = false;
    // Of the catalogue, what `krz find` gives: the objects' numbers, types and names.
    bool found = false;
    // The window's list: a file's line, summary line and object lines lead to
    // its exact path (an object's line to its row); its not-K2000 line, like
    // every other line, to none.
    bool opens = false;
    bool totals = false;         // a totals line ends the listing
    bool ordered = true;         // in walk order (the catalogue keeps none: compared by path)
    std::string lineEnd = "\r\n"; // of each line: CR LF, but "\n" for `krz list`; the window's list has none
    std::string separator = "."; // of the size texts: the window takes the locale's, krz a point
    int listLimit = 0;           // the list holds this many lines, then the overflow line; 0: no limit
    bool hintAtLimit = false;    // and then the hint line ("Crawl Thru Disk")
    // JSON records, the catalogue and `krz find` keep every name's exact bytes.
};

// What the reader makes of a file: every field exact.
FileRecord ExactRecord(const std::string& path, const KRZFile& krz);

// The reference's files as a face that `shows` so is meant to show them.
FaceResult Expected(const std::vector<FileRecord>& reference, const Shows& shows);

// Where a line of the window's list leads when it is activated: a file
// ("" for none), and the row of its object there (1-based; 0 for none).
struct LineLead {
    std::string path;
    int object = 0;
};

// Reading a face's output back into records (face_readers.cpp); paths are
// taken below `root`. `leads`, when given, holds where each line leads.
FaceResult ReadListing(const std::vector<std::string>& lines, const std::string& root, const Shows& shows,
                       const std::vector<LineLead>* leads = nullptr);
// The same from a text whose lines each end with the line end `shows` gives.
FaceResult ReadListingText(const std::string& text, const std::string& root, const Shows& shows);
FaceResult ReadJsonLines(const std::string& text, const std::string& root);
FaceResult ReadListText(const std::string& text, const std::string& root, const Shows& shows);
// `krz find --json`: each file's record, then its objects'.
FaceResult ReadFound(const std::string& text);

// Name bytes below 0x20 and 0x7F as "?", as listings show file names.
std::string ShownPath(std::string_view path);

struct Difference {
    std::string face, file, form, field, expected, got;
    std::string Text() const;
};

// Every way in which `got` differs from `expected`; `formOf` names the form
// of a file by its path as the face shows it.
std::vector<Difference> Compare(const std::string& face, const FaceResult& expected, const FaceResult& got,
                                const Shows& shows, const std::function<std::string(const std::string&)>& formOf);

} // namespace faces
