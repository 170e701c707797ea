#pragma once

#include "catalogue/volume_identity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Database;

// Where a catalogued volume can be read now.
struct VolumePlace {
    enum class Kind {
        mounted, // a mounted file system: `path` is where its root is now
        image,   // a disc image: `path` is the image file, there and still that disc
        absent,  // neither: not mounted, or (`path` not empty) the image it was added from is gone
    };
    Kind kind = Kind::absent;
    std::string path;
    bool Present() const { return kind != Kind::absent; }
};

// One catalogued volume as `krz catalogue list` shows it.
struct CataloguedVolume {
    std::int64_t id = 0;
    std::string name;   // as the user knows it: its label, else its root's last name
    std::string uuid;
    std::string label;
    std::string fsPath;
    std::string root;   // where it was last added from: a directory, or the image file
    std::string kind;   // "directory" or "image": what it was last added from
    std::int64_t sweptAt = 0; // seconds since 1970
    std::int64_t size = 0;    // bytes: of its file system, or of the image file
    std::int64_t files = 0;
    std::int64_t objects = 0;
    VolumePlace place;  // where it can be read now (ListVolumes only)
};

// Where the volume can be read now: mounted (by its UUID, or at its path),
// else the image it was added from, when that is still there and, for a
// volume known by its UUID, still the same disc.
VolumePlace PlaceOf(const CataloguedVolume& volume, const SystemTables& tables = {});

// The words `catalogue list` gives a place: "mounted at /media/ann/SAMPLES1",
// "image /home/ann/DISK02.IMG", "not mounted", "image /home/ann/DISK02.IMG
// not found"; paths shown for a terminal.
std::string PlaceText(const VolumePlace& place);

// A volume as the listings of find and dupes name it, with its place among
// them: by name, then number, as SQL orders them.
struct ListedVolume {
    std::size_t rank = 0;
    std::string name;
};
std::unordered_map<std::int64_t, ListedVolume> ListedVolumes(Database& db);

// A file's place in the listings: by volume, then by path as SQL orders
// paths (every UTF-8 one, kept as TEXT, before any other, kept as a BLOB;
// each by its bytes).
struct ListedPlace {
    std::size_t volume = 0; // its rank
    bool blob = false;
    std::string_view path;
    auto operator<=>(const ListedPlace&) const = default;
};

// Every volume, by name, appended to `volumes` as it is read (so that what
// was read before a failure stays); with `counts`, its files and objects
// too. No place.
void ReadVolumes(Database& db, bool counts, std::vector<CataloguedVolume>& volumes);

// Every volume, by name, with its place.
std::vector<CataloguedVolume> ListVolumes(Database& db, const SystemTables& tables = {});

// The ids of the volumes that `name` names: a volume's number, its name or
// label or UUID (letter case ignored), its root, or the file name of the
// image it was added from; a path to an existing directory or image is
// also taken for the root it leads to. Throws CatalogueError when it names none.
std::vector<std::int64_t> VolumesNamed(Database& db, const std::string& name);

// Removes the one volume that `name` names, in one transaction; throws
// CatalogueError when it names none or several.
CataloguedVolume RemoveVolume(Database& db, const std::string& name);
