#pragma once

#include "catalogue/swept_catalogue.h"
#include "platform/failure.h"
#include "sweep/sweep_engine.h"

#include <cstdint>
#include <functional>
#include <string>

// All that `krz catalogue add` takes from a sweep, behind one interface so
// that the walk under it can change: for one root, every .KRZ file (and,
// when asked, every archive or disc image with its .KRZ members) in sweep
// order and under the sweep's rules (one device, no link to a directory
// followed, no directory entered twice), each with its stamp taken before
// it is read, so that a file changed while it is read is read again next
// time. The caller decides per file or archive whether it is read at all.

// What tells a file unchanged since it was catalogued: FileStamp, of the sweep.

struct SweptEntry {
    enum class Kind {
        file,       // a .KRZ file on disk
        archive,    // an archive or disc image; when read, its members follow it
        member,     // a .KRZ member of the archive given last
        unreadable, // a directory that could not be read: what lies below it is not known
        error,      // a part of an archive that could not be read, named for the user only
    };
    Kind kind = Kind::file;
    // Inside the root, "/"-separated, without a leading "/": "PIANOS/GRAND.KRZ",
    // "LIB.ISO/STRINGS/CELLO.KRZ"; "" for a root that is itself a disc image.
    std::string path;
    FileStamp stamp;   // file, archive: as it was before the read; member: its size
    bool read = false; // file, archive: false when Unchanged kept it from being read
    SweptCatalogue catalogue; // file, member: when read without error
    std::string error; // why it could not be read; empty when it could
    FailureKind errorKind = FailureKind::none; // what kind of failure that was
};

class CatalogueSweepVisitor {
public:
    virtual ~CatalogueSweepVisitor() = default;
    // Whether the file or archive at `path` (kind file or archive) is as it
    // was catalogued, so that it is not read again. The sweep reads ahead on
    // several threads: it asks this for files before it gives earlier ones to
    // Take, from those threads at once, so it must answer from what was known
    // when the sweep began, without changing anything.
    virtual bool Unchanged(SweptEntry::Kind kind, const std::string& path, const FileStamp& stamp) const = 0;
    // Every entry, in sweep order, on the thread that called SweepForCatalogue.
    virtual void Take(SweptEntry& entry) = 0;
};

// Bytes of packed catalogues the sweep of an add holds ahead of its writer.
inline constexpr std::size_t kCatalogueSweepBudget = std::size_t{32} << 20;

struct CatalogueSweepOptions {
    bool archives = false; // archives and disc images inside the tree are read too
    // Called just before a file or archive is read, on the thread that reads
    // it (several at once): a test seam that counts reads.
    std::function<void(const std::string& path)> reading;
};

// Sweeps `root`, a directory or a disc image or archive (then the single
// archive entry "" and its members). Throws std::system_error naming the
// root when it cannot be read, and KindedError (FailureKind::notArchive)
// naming it when it is a file of which nothing but errors could be read (no
// disc image or archive, or one that cannot be read at all): then Take has
// been given nothing of it.
void SweepForCatalogue(const std::string& root, const CatalogueSweepOptions& options, CatalogueSweepVisitor& visitor);
