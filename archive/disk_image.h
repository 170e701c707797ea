#pragma once

#include "archive/archive_source.h"
#include "krz/krz_file.h"
#include "platform/failure.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Raw disk images (floppies, Zip disks and drives copied block for block
// into a file) read through The Sleuth Kit's library without mounting them:
// FAT12, FAT16 and FAT32 with short and long names, as a bare file system
// or behind a partition table (MBR or GPT). The library reads the partition
// table, the FAT and the directories; this layer asks for one directory or
// one file at a time, by the library's own address, so that a walk may take
// them in any order and on several threads.
//
// Threads: the library, as Debian builds it, guards its caches with locks
// of its own (the image's block cache, the FAT cache, the map of
// directories) and keeps its error state per thread, so handles on one
// image used by different threads at once do not disturb each other. One
// handle is not for several threads at once: the library's guide warns that
// its C structures can be changed without those locks, and every read of a
// handle goes through the one lock of its image's cache anyway. So each
// thread opens a DiskImage of its own on the image; addresses are plain
// values that name the same entries in every handle opened on the same
// bytes.

// An entry of the image: which of Volumes() holds it, and its metadata
// address there.
struct DiskImageAddress {
    std::size_t volume = 0;
    std::uint64_t inode = 0;
    bool operator==(const DiskImageAddress&) const = default;
};

// A file system of the image. An image with one is its root: `name` is
// empty. With several (partitions), the image's root holds one directory
// per partition, named by its number in the partition table ("p1", "p2";
// logical MBR partitions from "p5" on), sorted as NameLess sorts them.
struct DiskImageVolume {
    std::string name;
    DiskImageAddress root;
    std::string error; // why the partition cannot be read; empty when it can
};

struct DiskImageEntry {
    std::string name;
    DiskImageAddress address;
    bool archive = false; // a file that a sweep enters as a directory (IsArchiveName)
};

// One directory: what a sweep looks at, each list sorted by NameLess.
// Deleted entries, "." and "..", and the entries the library makes for
// the file system's own areas ($MBR, $FAT1, $OrphanFiles, ...) are left out.
struct DiskImageDirectory {
    std::vector<DiskImageEntry> subdirectories; // directories, and archives inside (`archive` set)
    std::vector<DiskImageEntry> files;          // names matching "*.KRZ"
    std::size_t unnamed = 0; // entries left out: their names are empty or hold a "/"
    // Directories, .KRZ files and archives that the library cannot follow
    // (a first cluster past the end, an impossible size), by their short
    // names, each with its reason.
    struct Unfollowed {
        std::string name;
        std::string reason;
    };
    std::vector<Unfollowed> unfollowed;
    std::size_t beyond = 0; // entries past the most a FAT directory holds, left out
};

// A damaged directory or file: the reason, as the user is told it.
class DiskImageError : public KindedError {
public:
    explicit DiskImageError(const std::string& reason) : KindedError(FailureKind::damagedImage, reason) {}
};

// A directory whose clusters were listed before, as another directory's
// or as its own: it is passed by.
class DiskImageRepeat : public DiskImageError {
public:
    using DiskImageError::DiskImageError;
};

// The blocks of the directories of one image listed so far, on each of its
// volumes. A directory's blocks go in before its entries are read: one
// whose first block is there is a directory met again (the directories
// loop), one whose chain reaches another's blocks or its own again is
// cross-linked; either is listed no more. So each cluster of directories is
// read at most once, and the entries an image gives are bounded by its
// clusters.
class DirectoryBlocks {
public:
    struct Run {
        std::uint64_t first = 0;
        std::uint64_t count = 0;
    };
    // Takes the directory whose chain is `runs` (its first block first);
    // throws DiskImageRepeat when some block was taken before.
    void Take(std::size_t volume, const std::vector<Run>& runs);

private:
    std::map<std::pair<std::size_t, std::uint64_t>, std::uint64_t> taken_; // (volume, first block) -> end block
    std::map<std::pair<std::size_t, std::uint64_t>, bool> starts_;         // each directory's first block
};

class DiskImage {
public:
    // The image of `source`: its bytes, or its file opened without
    // blocking; throws std::system_error naming the shown path when the file
    // cannot be opened or is not a regular file. The file stays open for
    // the handle's life.
    explicit DiskImage(const Source& source);
    ~DiskImage();
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    // Whether the library found a FAT file system at the start of the image
    // or a partition table with at least one partition in it. When it did
    // not, Volumes() is empty.
    bool Recognised() const;
    // Whether at least one volume can be read.
    bool Readable() const;
    const std::vector<DiskImageVolume>& Volumes() const;

    // The directory at `directory`, its blocks first taken into `blocks`
    // when given. Throws DiskImageError when it cannot be read (then nothing
    // of it is listed; DiskImageRepeat when its blocks were taken before),
    // std::system_error when the image file cannot be read.
    DiskImageDirectory List(const DiskImageAddress& directory, DirectoryBlocks* blocks = nullptr);

    // The .KRZ file at `file`, loaded from the first bytes of its data with
    // its size as the file size, named `shownPath`; its sample data is not
    // read. Throws DiskImageError when it cannot be read.
    KRZFile Load(const DiskImageAddress& file, const std::string& shownPath);

    // The whole content of the file at `file` (an archive inside the
    // image), or nothing when it is larger than `limit` bytes. Throws
    // DiskImageError when it cannot be read.
    std::optional<std::vector<std::uint8_t>> ReadFile(const DiskImageAddress& file, std::int64_t limit);

private:
    struct State;
    std::unique_ptr<State> state_;
};
