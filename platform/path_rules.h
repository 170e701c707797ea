#pragma once

#include <string>
#include <string_view>
#include <vector>

// Paths are the file system's bytes, "/"-separated. A directory path has no
// trailing "/" except the root "/" itself.

// dir + "/" + name, with no doubled separator when dir already ends in "/".
std::string JoinPath(std::string_view dir, std::string_view name);
// The same into `out`, whose room is used again (no allocation per path).
void JoinPath(std::string& out, std::string_view dir, std::string_view name);
// Whether `path` is JoinPath(dir, name), without making it.
bool IsJoinedPath(std::string_view path, std::string_view dir, std::string_view name);

// "/a/b/" -> "/a/b"; "" and "/" stay as they are.
std::string WithoutTrailingSlash(std::string_view path);

// `path` made absolute against the working directory, without "." and ".."
// components and without a trailing "/" (a program's argument, say).
std::string AbsolutePath(std::string_view path);

// The directories from the root down to `path` itself: "/a/b" -> "/", "/a", "/a/b".
std::vector<std::string> Ancestors(std::string_view path);

// The last component of a path: "/a/b" -> "b", "/" -> "/".
std::string LastComponent(std::string_view path);

// Whether `path` is `root` or lies below it ("/" holds every absolute path).
bool PathContains(std::string_view root, std::string_view path);

// Shell-style pattern with "*" and "?", matched without regard to letter case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Order of directory and file lists: by name ignoring letter case, ties in byte order.
bool NameLess(std::string_view a, std::string_view b);


