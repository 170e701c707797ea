#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Which file names a sweep takes for archives; null for none.
using ArchiveNamePredicate = bool (*)(std::string_view name);

// What one pass over a directory's entries found, each list sorted by
// NameLess. "." and ".." are never listed; hidden names are.
struct DirectoryRead {
    struct Entry {
        std::string name;
        bool isLink = false;  // reached through a symbolic link
        bool archive = false; // a regular file taken for an archive, listed among the subdirectories
        int refused = 0;      // examined: why the user may not enter it (errno), else 0
        std::uint64_t device = 0; // examined: of the directory itself (a link's target)
        std::uint64_t inode = 0;
    };
    std::vector<std::string> files;   // regular files (also through links) matching the pattern
    std::vector<Entry> subdirectories; // and the archives among them
};

// Reads the directory open as `fd` from its current position to its end.
// Files match `filePattern` (none for an empty one); regular files that
// `archiveName` accepts are listed among the subdirectories. With `examine`
// every subdirectory is looked at (device, inode, and whether the user may
// enter it), and links to directories are listed, as the directory lists
// show them; without it only what the type in the entry cannot tell is
// looked at, and links to directories are left out (a sweep never follows
// them). Returns an errno value, 0 on success.
int ReadDirectoryAt(int fd, std::string_view filePattern, ArchiveNamePredicate archiveName, bool examine,
                    DirectoryRead& read);
