#pragma once

// What the archive and disk image fuzz targets check of the tree a reader
// gives: every shown path lies inside the archive or image named `root`,
// every member loaded is named by its path, and every listing line of it
// can be built. Traps when that is not so.
#include "archive/archive_tree.h"
#include "text/listing.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Every line and message of the tree, as a sweep lists it, in order.
inline void AppendTreeLines(std::string_view root, const ArchiveDirectory& directory, std::vector<std::string>& lines)
{
    if (!Inside(root, directory.path))
        __builtin_trap();
    lines.push_back(listing::DirectoryLine(directory.path));
    for (const auto& member : directory.files) {
        if (!Inside(root, member.path) || (!member.failure && member.file.FileName != member.path))
            __builtin_trap();
        lines.push_back(listing::FileLine(member.name));
        if (!member.failure)
            for (auto& line : listing::DetailLines(member.file, true, true))
                lines.push_back(std::move(line));
        else
            lines.push_back(member.failure.message);
    }
    for (const auto& subdirectory : directory.subdirectories)
        AppendTreeLines(root, subdirectory, lines);
    for (const auto& error : directory.errors)
        lines.push_back(error.Text());
}

inline std::vector<std::string> TreeLines(std::string_view root, const ArchiveDirectory& directory)
{
    std::vector<std::string> lines;
    AppendTreeLines(root, directory, lines);
    return lines;
}

// The size of every line and message of the tree, so that none is skipped.
inline std::size_t CheckTree(std::string_view root, const ArchiveDirectory& directory)
{
    std::size_t total = 0;
    for (const std::string& line : TreeLines(root, directory))
        total += line.size();
    return total;
}

} // namespace fuzz
