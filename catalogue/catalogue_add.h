#pragma once

#include "catalogue/catalogue_sweep.h"
#include "catalogue/volume_identity.h"

#include <cstdint>
#include <functional>
#include <string>

class Database;

struct AddOptions {
    CatalogueSweepOptions sweep;
    SystemTables tables;
    // Something below the root that could not be read: its path and why.
    std::function<void(const std::string& path, const std::string& reason)> unreadable;
};

// What an add did to its volume.
struct AddSummary {
    std::string volume;        // the volume's name as `krz find` shows it
    std::int64_t files = 0;    // the volume's files now
    std::int64_t objects = 0;  // and their objects
    std::int64_t read = 0;     // files and archives read in this add
    std::int64_t unchanged = 0;
    std::int64_t removed = 0;  // files no longer there
};

// Sweeps `root` (a directory, a mounted volume, or a disc image or archive)
// into the catalogue in one transaction: a failure, or the end of the
// process before the commit, leaves the catalogue as it was. A root that
// lies inside a catalogued volume updates that part of it; a catalogued
// volume inside the root becomes part of the root's. Files with the stamp
// they were catalogued with are not read again; files no longer found are
// dropped, except below a directory that could not be read. Throws
// DatabaseError, and std::system_error or std::runtime_error for a root
// that cannot be swept.
AddSummary AddRoot(Database& db, const std::string& root, const AddOptions& options);
