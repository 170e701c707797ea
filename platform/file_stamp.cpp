/*
 * Reduces stat and statx results to one FileStamp with times as whole nanosecond counts, so that
 * stamps taken either way can be compared.
 */
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

std::int64_t Nanoseconds(const struct statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
}

FileStamp StampOf(const struct statx& info)
{
    // statx gives the device as two numbers; makedev joins them into the form st_dev has.
    return {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)), info.stx_ino,
            static_cast<std::int64_t>(info.stx_size), Nanoseconds(info.stx_mtime), Nanoseconds(info.stx_ctime)};
}
