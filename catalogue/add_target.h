#pragma once

#include "catalogue/catalogue_add.h"
#include "catalogue/volume_identity.h"

#include <cstdint>
#include <string>

class CatalogueRecords;
class Database;

// Which catalogued volume an add's root goes into, and what that does to
// the volumes around it.

// Where the root's entries go: a volume, and the path inside it under
// which the root's entries lie ("" for the volume's own root).
struct AddTarget {
    std::int64_t volumeId = 0;
    std::string prefix;
    bool whole = true; // the root is the volume's root
};

// The root as the add found it before its sweep.
struct AddedRoot {
    std::string path; // absolute, without links
    bool image = false;
    VolumeIdentity identity;
    std::int64_t modifiedNs = 0;
};

// The root at `given`, made absolute without links, and its identity: a
// directory's from the system's mounts, an image's from the disc in it.
// Throws std::system_error naming `given` when it cannot be looked at.
AddedRoot Examine(const std::string& given, const SystemTables& tables);

// The volume the root belongs to, made when there is none. Catalogued
// volumes inside the root are folded into it (directories, and images the
// add reads) or kept as their own (images it does not), as `summary` says
// (removedVolumes, keptVolumes, sameDiscAs).
AddTarget FindTarget(Database& db, CatalogueRecords& records, const AddedRoot& root, const AddOptions& options,
                  AddSummary& summary);

// After the sweep: the volume's name, label, root, kind and size as the
// root has them, and when it was swept.
void UpdateVolume(Database& db, const AddedRoot& root, const AddTarget& target);
