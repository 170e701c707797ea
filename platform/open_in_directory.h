#pragma once

#include <functional>
#include <string>

class DirectoryHandle;

// Runs `open` on a path to `name` in the directory open as `dir`, whose full
// path is `path`. A long path goes through /proc/self/fd and the
// directory's descriptor: the kernel then looks up a few components instead
// of every level again, and no length limit applies. When that is not there
// (no /proc), or for a short path, `open` gets the full path. An error
// names the full path either way.
void OpenInDirectory(const std::string& path, const DirectoryHandle& dir, const std::string& name,
                     const std::function<void(const std::string&)>& open);
