#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Which volume a root lies on, as the system tells it: its mount in
// /proc/self/mountinfo, and the file system's UUID and label from the links
// in /dev/disk/by-uuid and /dev/disk/by-label (where udev makes them), else
// from the device itself (disc_label.h) where the user may read it.

// Where the system's tables are read; tests point them at files of their own.
struct SystemTables {
    std::string mountInfo = "/proc/self/mountinfo";
    std::string diskLinks = "/dev/disk"; // holds by-uuid/ and by-label/
};

struct VolumeIdentity {
    std::string uuid;       // of the file system; empty when it has none
    std::string label;      // of the file system; empty when it has none
    // The key the catalogue knows the volume by, with `uuid`: the root's
    // path inside its file system when it has a UUID (so that the disc is
    // the same wherever it is mounted), else the root's absolute path.
    std::string fsPath;
    bool wholeFileSystem = false; // the root is its file system's root
    std::int64_t size = 0;        // the file system's size in bytes
};

// Identifies the directory `root` (an absolute path without links).
VolumeIdentity IdentifyVolume(const std::string& root, const SystemTables& tables = {});

// Where the volume with `uuid` and `fsPath` is mounted now, if anywhere.
std::optional<std::string> LocateVolume(const std::string& uuid, const std::string& fsPath,
                                        const SystemTables& tables = {});
