#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One subdirectory as a directory list shows it.
struct Subdirectory {
    std::string name;
    bool isLink = false;     // reached through a symbolic link
    std::uint64_t device = 0; // of the directory itself (the link's target)
    std::uint64_t inode = 0;
};

// The entries of one directory that the lists show: the subdirectories the
// user may enter and the regular files whose names match a pattern (also
// through links), each sorted by NameLess. "." and ".." are never listed;
// hidden names are.
struct DirectoryEntries {
    std::vector<Subdirectory> subdirectories;
    std::vector<std::string> files;
};

// Reads `path`: its subdirectories and the files matching `filePattern`
// (none for an empty pattern). Only entries that could be listed are
// examined further, so a directory of many unrelated files costs one pass
// of readdir. Throws std::system_error naming the path when it cannot be read.
DirectoryEntries ReadDirectoryEntries(const std::string& path, std::string_view filePattern);
// The same for the directory open as `fd`, whose path is `path`.
DirectoryEntries ReadDirectoryEntries(int fd, const std::string& path, std::string_view filePattern);

// Device and inode of a directory, for telling visited ones apart.
// Throws std::system_error naming the path.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0; // last change of its entries
    bool operator==(const DirectoryIdentity&) const = default;
};
DirectoryIdentity IdentifyDirectory(const std::string& path);
