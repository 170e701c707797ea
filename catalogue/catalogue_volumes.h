#pragma once

#include "catalogue/volume_identity.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <string>
#include <vector>

class Database;

// One catalogued volume as `krz catalogue list` shows it.
struct CataloguedVolume {
    std::int64_t id = 0;
    std::string name;   // as `krz find` shows it: the label of a whole disc, else the root's path
    std::string uuid;
    std::string label;
    std::string fsPath;
    std::string root;   // where it was last added from
    std::string kind;   // "directory" or "image"
    std::int64_t sweptAt = 0; // seconds since 1970
    std::int64_t files = 0;
    std::int64_t objects = 0;
    std::optional<std::string> mountedAt; // where it can be read now
};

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

// Every volume, by name.
std::vector<CataloguedVolume> ListVolumes(Database& db, const SystemTables& tables = {});

// The ids of the volumes that `name` names: a volume's number, its name,
// label, UUID or root. Throws CatalogueError when it names none.
std::vector<std::int64_t> VolumesNamed(Database& db, const std::string& name);

// Removes the one volume that `name` names, in one transaction; throws
// CatalogueError when it names none or several.
CataloguedVolume RemoveVolume(Database& db, const std::string& name);
