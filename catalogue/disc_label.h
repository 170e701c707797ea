#pragma once

#include <string>

// What a disc tells of itself, as libblkid reads it from its first blocks:
// the file system's UUID (a FAT volume's serial "1234-ABCD", an ISO 9660
// image's creation time "2025-03-02-14-15-00-00") or, for a drive image
// with a partition table, the table's, and the file system's label (a FAT
// volume label, an ISO volume ID). Read from a disc image, or from a block
// device where the user may read it. An all-zero serial, which formatting
// tools without a clock write, tells no disc from another and counts as none.
struct DiscLabel {
    std::string uuid;  // empty when it has none
    std::string label; // empty when it has none
};

// The label of the disc image or block device at `path`; empty fields when
// it cannot be read or holds nothing libblkid knows.
DiscLabel ReadDiscLabel(const std::string& path);
