#include "sweep/listed_file.h"

#include "krz/byte_order.h"
#include "krz/object_walk.h"
#include "krz/posix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(int error, const std::string& path)
{
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), path);
}

} // namespace

ListedFile::ListedFile(int dirFd, const std::string& name, const std::string& path)
    : path_(path), dirFd_(dirFd), name_(name)
{
    fd_ = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        Fail(errno, path_);
    ssize_t got = 0;
    do
        got = ::pread(fd_, page_.data(), page_.size(), 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Not a regular file after all (a directory, a FIFO): failed as a
        // file opened by its path fails.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EISDIR || error == ESPIPE || error == EINVAL)
            PosixFile refused(dirFd_, name_, path_); // throws why
        Fail(error, path_);
    }
    first_ = static_cast<std::size_t>(got);
    if (first_ < page_.size())
        size_ = static_cast<std::int64_t>(first_); // the end came within the first page
}

ListedFile::~ListedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t ListedFile::Size()
{
    if (size_ < 0) {
        struct stat info {};
        if (::fstat(fd_, &info) != 0)
            Fail(errno, path_);
        if (!S_ISREG(info.st_mode)) {
            PosixFile refused(dirFd_, name_, path_); // throws why
            Fail(EIO, path_);
        }
        size_ = std::max<std::int64_t>(info.st_size, static_cast<std::int64_t>(first_));
    }
    return size_;
}

std::size_t ListedFile::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    std::size_t done = 0;
    if (offset >= 0 && static_cast<std::uint64_t>(offset) < first_) {
        done = std::min(count, first_ - static_cast<std::size_t>(offset));
        std::memcpy(out, page_.data() + offset, done);
        if (done == count || first_ < page_.size())
            return done; // all of it, or all there is
    }
    // Beyond the first page: the kernel is asked not to read ahead into the
    // sample data after what is asked for (only advice: a refusal changes nothing).
    if (!advised_) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
        advised_ = true;
    }
    return done + ReadFileAt(fd_, offset + static_cast<std::int64_t>(done), out + done, count - done, path_);
}

std::int64_t ListedFile::ClaimedArea() const
{
    if (first_ < static_cast<std::size_t>(kFileHeaderSize) || std::memcmp(page_.data(), "PRAM", 4) != 0)
        return 0;
    return std::max<std::int64_t>(0, ReadBig32(page_.data() + kAreaEndOffset));
}
