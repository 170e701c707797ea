/*
 * Lists one directory for display, or identifies a directory by device, inode and modification
 * time. The path overload opens the directory and hands its descriptor to the descriptor overload,
 * which has ReadDirectoryAt examine the entries and then keeps what may be shown. System errors
 * leave as std::system_error naming the path, and DirectoryHandle closes the descriptors even
 * then.
 */
#include "platform/directory_entries.h"

#include "platform/file_stamp.h"

#include "platform/directory_handle.h"
#include "platform/directory_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// errno is taken as a default argument, so it is read at the call, before building the exception
// could change it.
[[noreturn]] void ThrowFor(const std::string& path, int error = errno)
{
    throw std::system_error(error, std::generic_category(), path);
}

DirectoryIdentity IdentityOf(const struct stat& info, const std::string& path)
{
    if (!S_ISDIR(info.st_mode))
        ThrowFor(path, ENOTDIR);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), Nanoseconds(info.st_mtim)};
}

} // namespace

DirectoryEntries ReadDirectoryEntries(const std::string& path, std::string_view filePattern)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ThrowFor(path);
    const DirectoryHandle dir(fd);
    return ReadDirectoryEntries(dir.Fd(), path, filePattern);
}

DirectoryEntries ReadDirectoryEntries(int fd, const std::string& path, std::string_view filePattern)
{
    // The read gets a descriptor of its own, opened anew so that it starts
    // at the first entry however often `fd` was read before.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        ThrowFor(path);
    const DirectoryHandle reading(copy);
    DirectoryRead read;
    // With a null archive predicate, the subdirectory list holds directories only.
    if (const int error = ReadDirectoryAt(copy, filePattern, nullptr, true, read))
        ThrowFor(path, error);
    // The lists leave out what the user may not enter.
    DirectoryEntries entries;
    entries.files = std::move(read.files);
    for (DirectoryRead::Entry& sub : read.subdirectories)
        if (sub.refused == 0)
            entries.subdirectories.push_back({std::move(sub.name), sub.isLink, sub.device, sub.inode});
    return entries;
}

DirectoryIdentity IdentifyDirectory(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a directory gets its target's identity.
    if (::stat(path.c_str(), &info) != 0)
        ThrowFor(path);
    return IdentityOf(info, path);
}
