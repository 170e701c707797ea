/*
 * Builds, compares and takes apart paths as plain bytes, and matches and orders names. Apart from
 * AbsolutePath, which may need the working directory, it works on the text alone. Ancestors,
 * LastComponent and AbsolutePath pass through WithoutTrailingSlash, so "/a/" and "/a" give them
 * the same result.
 */
#include "platform/path_rules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Folds ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string JoinPath(std::string_view dir, std::string_view name)
{
    std::string path;
    JoinPath(path, dir, name);
    return path;
}

// `dir` and `name` must not view `out` itself: reserve may move its buffer, and assign overwrites
// it before `name` is added.
void JoinPath(std::string& out, std::string_view dir, std::string_view name)
{
    out.reserve(dir.size() + 1 + name.size());
    out.assign(dir);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
}

bool IsJoinedPath(std::string_view path, std::string_view dir, std::string_view name)
{
    if (path.size() <= name.size() || path.substr(path.size() - name.size()) != name)
        return false;
    const std::string_view head = path.substr(0, path.size() - name.size());
    if (!dir.empty() && dir.back() == '/')
        return head == dir;
    return head.size() == dir.size() + 1 && head.back() == '/' && head.substr(0, dir.size()) == dir; // JoinPath's separator
}

std::string WithoutTrailingSlash(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::vector<std::string> Ancestors(std::string_view path)
{
    const std::string clean = WithoutTrailingSlash(path);
    std::vector<std::string> out;
    if (clean.empty())
        return out;
    out.push_back("/");
    // Runs one step past the end so that the path itself is listed: "/a/b" is cut at 2 and 4. The
    // test at > 1 keeps "/" from being listed twice.
    for (std::size_t at = 1; at <= clean.size(); ++at)
        if (at == clean.size() || clean[at] == '/')
            if (at > 1)
                out.push_back(clean.substr(0, at));
    return out;
}

std::string LastComponent(std::string_view path)
{
    const std::string clean = WithoutTrailingSlash(path);
    if (clean == "/")
        return clean;
    const auto slash = clean.rfind('/');
    return slash == std::string::npos ? clean : clean.substr(slash + 1);
}

bool PathContains(std::string_view root, std::string_view path)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    // The byte after the root must be a separator: "/a" holds "/a/b" but not "/ab".
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // Iterative glob with one back-track point for the last "*": linear in practice.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The last star takes one more character and matching resumes just after it: for "aab"
            // and "*ab", the second "a" fails against "b", so the star takes the first "a" and
            // "ab" then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool NameLess(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared unsigned, so bytes above 127 sort after ASCII even where char is signed.
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b; // the same ignoring letter case: byte order decides
}


std::string AbsolutePath(std::string_view path)
{
    std::error_code ignored;
    // On an error `absolute` comes back empty, and so does the result.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ignored);
    return WithoutTrailingSlash(absolute.lexically_normal().string());
}
