#pragma once

// What the archive and disk image fuzz targets check of the tree a reader
// gives: every shown path lies inside the archive or image named `root`,
// every member loaded is named by its path, and every listing line of it
// can be built. Traps when that is not so.
#include "archive/archive_tree.h"
#include "sweeper/listing.h"

#include <cstddef>
#include <string_view>

namespace fuzz {

// No empty, "." or ".." component below the root's own name.
inline bool Inside(std::string_view root, std::string_view path)
{
    if (path.substr(0, root.size()) != root)
        return false;
    path.remove_prefix(root.size());
    while (!path.empty()) {
        if (path.front() != '/')
            return false;
        path.remove_prefix(1);
        const auto component = path.substr(0, path.find('/'));
        if (component.empty() || component == "." || component == "..")
            return false;
        path.remove_prefix(component.size());
    }
    return true;
}

// The size of every line and message of the tree, so that none is skipped.
inline std::size_t CheckTree(std::string_view root, const ArchiveDirectory& directory)
{
    if (!Inside(root, directory.path))
        __builtin_trap();
    std::size_t total = listing::DirectoryLine(directory.path).size();
    for (const auto& member : directory.files) {
        if (!Inside(root, member.path) || (member.error.empty() && member.file.FileName != member.path))
            __builtin_trap();
        total += listing::FileLine(member.name).size();
        if (member.error.empty())
            for (const auto& line : listing::DetailLines(member.file, true, true))
                total += line.size();
    }
    for (const auto& subdirectory : directory.subdirectories)
        total += CheckTree(root, subdirectory);
    for (const auto& error : directory.errors)
        total += error.Text().size();
    return total;
}

} // namespace fuzz
