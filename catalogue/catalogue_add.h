#pragma once

#include "catalogue/catalogue_sweep.h"
#include "catalogue/volume_identity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CatalogueForWriting;
class Database;

struct AddOptions {
    CatalogueSweepOptions sweep;
    SystemTables tables;
    // Something below the root that could not be read: its path and why.
    std::function<void(const std::string& path, const std::string& reason)> unreadable;
    // After each entry of the sweep, on the thread that adds: the .KRZ files
    // and members taken so far, read or unchanged (a window's progress). It
    // may throw to end the add, which then commits nothing.
    std::function<void(std::int64_t files)> progress;
};

// What an add did to the catalogue: every file it counts is a .KRZ file,
// on disk or a member of an archive or disc image.
struct AddSummary {
    std::string volume;        // the volume's name as `krz find` shows it
    std::int64_t files = 0;    // the volume's files now
    std::int64_t objects = 0;  // and their objects
    std::int64_t read = 0;     // files read in this add
    std::int64_t unchanged = 0; // files kept as they were catalogued
    std::int64_t removed = 0;  // files no longer there, or no longer in their archive
    // Catalogued volumes inside the root that are part of its volume now
    // (a folder of it, or an image the add read with --archives): gone as
    // volumes, their files read again as the root's.
    struct Volume {
        std::string name;
        std::int64_t files = 0;
    };
    std::vector<Volume> removedVolumes;
    // Catalogued images inside the root that the add did not read (no
    // --archives), so they stay volumes of their own.
    std::vector<Volume> keptVolumes;
    // Archives of the volume that an add with --archives catalogued and
    // this one, without it, did not read: kept as they were (their paths).
    std::vector<Volume> keptArchives;
    // An image root known by its UUID that the volume was added from before
    // as another image file, still there with that UUID: a copy of the same
    // disc, or another disc of the same serial. Empty when not so.
    std::string sameDiscAs;
};

// Sweeps `root` (a directory, a mounted volume, or a disc image or archive)
// into the catalogue in one transaction: a failure, or the end of the
// process before the commit, leaves the catalogue as it was. A root that
// lies inside a catalogued volume updates that part of it (an image, only
// when that volume holds it as an archive); a catalogued directory volume
// inside the root becomes part of the root's, and so does a catalogued
// image that the add reads (with --archives); one it does not read stays a
// volume of its own. Files with the stamp they were catalogued with are
// not read again; files no longer found are dropped, except below a
// directory or archive that could not be read. Throws DatabaseError, and
// std::system_error or KindedError for a root that cannot be swept (a file
// that is no disc image or archive that can be read).
AddSummary AddRoot(Database& db, const std::string& root, const AddOptions& options);

// AddRoot into `catalogue`, and a catalogue made for it put in place; when
// another krz put one in place first, the root goes into that one.
AddSummary AddAndPlace(CatalogueForWriting& catalogue, const std::string& root, const AddOptions& options);
