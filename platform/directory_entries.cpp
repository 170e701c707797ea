#include "platform/directory_entries.h"

#include "platform/path_rules.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowFor(const std::string& path)
{
    throw std::system_error(errno, std::generic_category(), path);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

DirectoryEntries ReadDirectoryEntries(const std::string& path, std::string_view filePattern, bool subdirectories)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        ThrowFor(path);
    const int fd = ::dirfd(dir.get());

    DirectoryEntries entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                ThrowFor(path);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const bool mayBeDirectory =
            subdirectories && (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN);
        const bool mayBeFile = entry->d_type != DT_DIR && !filePattern.empty() && MatchesPattern(name, filePattern);
        if (!mayBeDirectory && !mayBeFile)
            continue;
        if (entry->d_type == DT_REG) {
            entries.files.emplace_back(name); // a regular file needs no further look
            continue;
        }

        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, 0) != 0)
            continue; // a dangling link, or an entry that vanished meanwhile
        if (S_ISDIR(info.st_mode) && mayBeDirectory) {
            // A directory the user may not enter or read is not listed.
            if (::faccessat(fd, entry->d_name, R_OK | X_OK, 0) != 0)
                continue;
            entries.subdirectories.push_back({std::string(name), entry->d_type == DT_LNK,
                                              static_cast<std::uint64_t>(info.st_dev),
                                              static_cast<std::uint64_t>(info.st_ino)});
        } else if (S_ISREG(info.st_mode) && mayBeFile) {
            // Only regular files: opening a FIFO or a device named *.KRZ could block or harm.
            entries.files.emplace_back(name);
        }
    }
    std::sort(entries.subdirectories.begin(), entries.subdirectories.end(),
              [](const Subdirectory& a, const Subdirectory& b) { return NameLess(a.name, b.name); });
    std::sort(entries.files.begin(), entries.files.end(),
              [](const std::string& a, const std::string& b) { return NameLess(a, b); });
    return entries;
}

DirectoryIdentity IdentifyDirectory(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        ThrowFor(path);
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        ThrowFor(path);
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
