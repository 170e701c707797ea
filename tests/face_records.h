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
// the faces that are meant, in one place.
struct Shows {
    bool listing = false;        // the listing lines: names with control bytes as "?", sizes as size text,
                                 // object lines with a type column and no length, no farm file or damaged
    bool listText = false;       // `krz list`'s text: the same names and size texts, full type and length
    bool catalogue = false;      // the invalid-data entry is only "damaged" (and not counted)
    bool opens = false;          // a file's lines lead to its exact path (the window's list)
    bool totals = false;         // a totals line ends the listing
    bool ordered = true;         // in walk order (the catalogue keeps none)
    std::string separator = "."; // of the size texts (the window takes the locale's)
    int listLimit = 0;           // the list holds this many lines, then the overflow line; 0: no limit
    bool hintAtLimit = false;    // and then the hint line ("Crawl Thru Disk")
};

// What the reader makes of a file: every field exact.
FileRecord ExactRecord(const std::string& path, const KRZFile& krz);

// The reference's files as a face that `shows` so is meant to show them.
FaceResult Expected(const std::vector<FileRecord>& reference, const Shows& shows);

// Reading a face's output back into records; paths are taken below `root`.
// `opens`, when given, holds the path each line leads to ("" for none).
FaceResult ReadListing(const std::vector<std::string>& lines, const std::string& root, const Shows& shows,
                       const std::vector<std::string>* opens = nullptr);
// The same from a text whose lines each end with `lineEnd`.
FaceResult ReadListingText(const std::string& text, std::string_view lineEnd, const std::string& root, const Shows& shows);
FaceResult ReadJsonLines(const std::string& text, const std::string& root);
FaceResult ReadListText(const std::string& text, const std::string& root);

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
