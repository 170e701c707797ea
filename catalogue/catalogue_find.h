#pragma once

// The catalogue's search: every object, and every .KRZ file, whose name
// holds a text, on every catalogued disc, present or not. `krz find` prints
// what it finds; a find window shows it as a table and opens a hit in the
// browser. Standard C++ over the catalogue's database, no Qt.
//
//     CatalogueFinder finder(*db);                 // the discs and where each is now
//     FindQuery query;
//     query.text = "choir";                        // letter case ignored
//     query.type = "Program";                      // optional: objects of one type
//     query.limit = 1000;                          // optional: at most this many hits
//     const auto outcome = finder.Find(query, [&](const FoundItem& hit) {
//         if (hit.place->Present())
//             OpenInBrowser(hit.openPath, hit.entry);  // a path krzsweeper opens, with that row
//         else
//             Say("Insert " + std::string(hit.volume)); // the disc, by its label
//     });
//     if (outcome.limited) ...                     // there are more hits than the limit
//
// Threads: a finder and its database are used by one thread at a time; a
// window that searches off its event loop gives the finder to that thread
// (and opens a database of its own for it: OpenCatalogue with read access).
// A find reads one state of the catalogue (one read transaction), also
// while an add writes to it.

#include "catalogue/catalogue_volumes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Database;

// The longest text a find takes, in bytes: no name is longer (a file's name
// holds at most 255 bytes, an object's 16 characters), so a longer text
// could never be found.
inline constexpr std::size_t kMaxFindBytes = 255;

// The object types the reader names ("Program", "Keymap", "Sample", ...),
// in the order of their codes: what a type filter offers and takes.
const std::vector<std::string>& KnownObjectTypes();

struct FindQuery {
    std::string text;                  // UTF-8, at most kMaxFindBytes; letter case is ignored
    // Only objects of this type (letter case ignored): one of
    // KnownObjectTypes, or a type a damaged file's code gave ("[9A]") that
    // the catalogue holds; empty for objects of any type and files too.
    std::string type;
    std::vector<std::int64_t> volumes; // only these (VolumesNamed); empty for all
    // At most this many hits, 0 for all: those of the files catalogued
    // first (by their numbers in the catalogue, most often the order of the
    // walk that added them), handed over in order, so that a find of one
    // letter among a million objects reads no more files than it shows.
    std::size_t limit = 0;
};

// One object whose name holds the text, or one file whose name does. The
// texts and the place are valid while it is handed over.
struct FoundItem {
    // The disc.
    std::int64_t volumeId = 0;
    std::string_view volume;           // its name, as the user knows it: its label, else its root's last name
    std::string_view label;            // its file system's label; empty when it has none
    const VolumePlace* place = nullptr; // where it can be read now: Present() or not
    // The file.
    std::string_view path;             // inside the disc, its bytes ("PIANOS/GRAND.KRZ")
    // Where the file opens now, for the browser (Form1::OpenPath takes it,
    // with `entry`): the file's path on a mounted disc, or IMAGE/INNER/PATH
    // for a file inside an image or archive; empty when the disc is not present.
    std::string_view openPath;
    std::int64_t fileSize = 0;
    // The object (for a file that matched by its name: object false, entry
    // and number 0, type and name empty, size the file's).
    bool object = false;
    int entry = 0;                     // its entry in the file's catalogue, 1-based: the browser's row
    int number = 0;                    // as listings show it
    std::string_view type;
    std::string_view name;             // UTF-8
    std::int64_t size = 0;             // the object's length in bytes
};

class CatalogueFinder {
public:
    // Reads the catalogue's discs and looks where each can be read now
    // (mounts, image files: PlaceOf).
    explicit CatalogueFinder(Database& db, const SystemTables& tables = {});

    // Looks again where each disc can be read (after a disc was inserted or
    // mounted, or an image moved); the discs themselves are read again too.
    void Refresh();
    // Every disc, by name, then number, with its place (not its counts of files and objects).
    const std::vector<CataloguedVolume>& Volumes() const { return volumes_; }

    struct Outcome {
        std::size_t items = 0; // handed over
        bool limited = false;  // more matched than the query's limit
    };
    // Hands over every match, by disc (its name, then number), path (as SQL
    // orders it) and place in the file, a file before its objects. Throws
    // CatalogueError for a text longer than kMaxFindBytes or a type that is
    // none of the known ones, saying what is taken, and DatabaseError.
    Outcome Find(const FindQuery& query, const std::function<void(const FoundItem&)>& found);

private:
    Database& db_;
    SystemTables tables_;
    std::vector<CataloguedVolume> volumes_;
};
