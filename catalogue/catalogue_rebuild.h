#pragma once

#include "catalogue/volume_identity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CatalogueForWriting;
class Database;

// `krz catalogue rebuild`: a new catalogue made from the volumes of a
// damaged one that can be read now, the damaged one kept beside it.

struct RebuildRoot {
    std::string name;      // the volume's name
    std::string path;      // where it is read now: its mounted root, or its image
    bool archives = false; // it held archives, so an add with --archives made it
    std::int64_t files = 0; // it held, as far as that can be read
};

struct RebuildPlan {
    std::vector<RebuildRoot> present; // added again
    std::vector<RebuildRoot> absent;  // not mounted, or their images gone: left out (path empty)
    std::string unreadable;           // why the list of volumes could not be read to its end; empty when it could
};

// What the damaged catalogue `db` (opened with CatalogueAccess::inspect)
// held, as far as it can be read, and where each volume is now.
RebuildPlan PlanRebuild(Database& db, const SystemTables& tables = {});

// Makes a new catalogue beside the one at `path`, calls `add` for each
// present root with it, and only then puts the damaged one aside (its WAL
// with it) and the new one in its place. Returns the name the damaged one
// is kept under: PATH.damaged, or PATH.damaged-2 and on when that is taken.
// A failure of `add` or of the database leaves the damaged catalogue as it
// was and removes the new one.
std::string RebuildCatalogue(const std::string& path, const RebuildPlan& plan, int busyTimeoutMs,
                             const std::function<void(CatalogueForWriting& fresh, const RebuildRoot& root)>& add);
