/*
 * Sorts names by their endings and cleans stored member paths for showing. The archive test
 * includes the disk image endings, so a caller that must tell the two apart has to ask
 * IsDiskImageName as well.
 */
#include "archive/archive_names.h"

#include "krz/krz_file.h"
#include "platform/path_rules.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 13> kArchiveEndings = {
    ".iso", ".zip", ".7z",   ".tar", ".tar.gz", ".tgz", ".tar.bz2",
    ".tbz2", ".tar.xz", ".txz", ".rar", ".lzh", ".lha",
};

constexpr std::array<std::string_view, 3> kDiskImageEndings = {".img", ".ima", ".dsk"};

template <std::size_t N>
bool EndsInOneOf(std::string_view name, const std::array<std::string_view, N>& endings)
{
    // The name must be longer than the ending, so a file called just ".zip" does not count.
    for (const auto ending : endings)
        if (name.size() > ending.size() && MatchesPattern(name.substr(name.size() - ending.size()), ending))
            return true;
    return false;
}

} // namespace

bool IsArchiveName(std::string_view name)
{
    return EndsInOneOf(name, kArchiveEndings) || IsDiskImageName(name);
}

bool IsDiskImageName(std::string_view name)
{
    return EndsInOneOf(name, kDiskImageEndings);
}

std::span<const std::string_view> ArchiveEndings() { return kArchiveEndings; }

std::span<const std::string_view> DiskImageEndings() { return kDiskImageEndings; }

bool IsKrzName(std::string_view name)
{
    return MatchesPattern(name, kObjectFilePattern);
}

std::string MemberPath(std::string_view stored)
{
    std::string path;
    while (!stored.empty()) {
        const auto slash = stored.find('/');
        const auto component = stored.substr(0, slash);
        // Without the npos case, slash + 1 would wrap to 0 and the loop would never end.
        stored = slash == std::string_view::npos ? std::string_view{} : stored.substr(slash + 1);
        // A ".." is dropped without removing the component before it: "/x/../y.krz" gives
        // "x/y.krz", and "../" gives an empty path.
        if (component.empty() || component == "." || component == "..")
            continue;
        if (!path.empty())
            path += '/';
        path += component;
    }
    return path;
}
