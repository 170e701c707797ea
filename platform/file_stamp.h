#pragma once

#include <cstdint>
#include <ctime>

struct stat;
struct statx;

// What a file is before it is read, for telling it unchanged since an
// earlier read: the one rule of the catalogue, the image drives and any
// cache. A file rewritten in place with its modification time put back
// (`touch -r`) still has a new change time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// A time of the file system in nanoseconds since the epoch.
inline std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}
std::int64_t Nanoseconds(const struct statx_timestamp& time);

FileStamp StampOf(const struct stat& info);
FileStamp StampOf(const struct statx& info); // asked with STATX_BASIC_STATS
