#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The live short entries of one FAT directory as its bytes hold them, for
// what The Sleuth Kit's library leaves unsaid: it drops without a word an
// entry whose first cluster or size it cannot follow, it takes a long name
// whatever its checksum says, and it cuts a long name of 16 or more parts
// short (dropping its first part). Nothing here reads a file: the entries
// are only told apart from those the library gives, by their short names.
struct FatEntry {
    std::string shortName;  // as the library shows it: "NAME.EXT", spaces dropped, lower case by the entry's flags
    // The long name in UTF-8 when its parts are all there, numbered as they
    // should be and carrying the short name's checksum; else empty. An
    // unpaired surrogate is '^', as the library converts names.
    std::string longName;
    bool directory = false;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
    bool brokenLongName = false; // long name parts whose checksum is not the short name's
};

// The entries up to the directory's end (a first byte of zero), without
// deleted ones, volume labels, long name parts, "." and "..". `fat32`:
// the first cluster's high half is in use.
std::vector<FatEntry> FatEntries(std::span<const std::uint8_t> directory, bool fat32);

// What a FAT file system's boot sector says of its clusters.
struct FatGeometry {
    std::uint64_t lastCluster = 0; // the highest cluster number there is
    std::uint64_t dataBytes = 0;   // bytes in all clusters
};
// From the boot sector's first 64 bytes; all zeros when they make no sense.
FatGeometry FatGeometryOf(std::span<const std::uint8_t> bootSector);

// Why the library cannot follow `entry`, as the user is told it.
std::string UnfollowedReason(const FatEntry& entry, const FatGeometry& geometry, bool fat32);
