#pragma once

#include <fcntl.h>

#include <cstdint>
#include <span>
#include <string>

// What an archive or image reader reads: a file (by its path, or by its
// name in a directory open as a descriptor), or bytes in memory (an
// archive read out of another, or the fuzzer's input), each with the path
// it is shown by and how many archives and images hold it, itself
// included.
struct Source {
    // `name` in the directory open as `dirFd` (AT_FDCWD: `name` is a path).
    static Source At(int dirFd, std::string name, std::string shownPath)
    {
        Source source;
        source.dirFd = dirFd;
        source.name = std::move(name);
        source.shownPath = std::move(shownPath);
        return source;
    }
    static Source Path(const std::string& path) { return At(AT_FDCWD, path, path); }
    // `bytes` must outlive every reader of them.
    static Source Bytes(std::span<const std::uint8_t> bytes, std::string shownPath, int depth = 1)
    {
        Source source;
        source.inMemory = true;
        source.bytes = bytes;
        source.shownPath = std::move(shownPath);
        source.depth = depth;
        return source;
    }
    // The same file through another descriptor of its directory.
    Source WithDirectory(int otherDirFd) const
    {
        Source source = *this;
        source.dirFd = otherDirFd;
        return source;
    }

    bool inMemory = false;
    int dirFd = AT_FDCWD;
    std::string name;
    std::span<const std::uint8_t> bytes;
    std::string shownPath;
    int depth = 1;
};
