#include "krz/posix_file.h"

#include "platform/failure.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(std::error_code code, const std::string& path) { throw std::system_error(code, path); }

[[noreturn]] void Fail(int error, const std::string& path)
{
    Fail(std::error_code(error != 0 ? error : EIO, std::generic_category()), path);
}

} // namespace

std::size_t ReadFileAt(int fd, std::int64_t offset, std::uint8_t* out, std::size_t count, const std::string& path)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno, path);
        if (got == 0)
            break; // the end of the file: it is shorter than it was
        done += static_cast<std::size_t>(got);
    }
    return done;
}

PosixFile::PosixFile(const std::string& path) : path_(path)
{
    // O_NONBLOCK makes opening a FIFO return at once instead of waiting for
    // a writer; on a regular file it changes nothing. O_NOCTTY keeps a
    // terminal device from becoming ours before fstat refuses it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        Fail(errno, path_);
    Examine();
}

PosixFile::PosixFile(int dirFd, const std::string& name, const std::string& path) : path_(path)
{
    fd_ = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        Fail(errno, path_);
    Examine();
}

// Refuses anything but a regular file, and learns the file's length.
void PosixFile::Examine()
{
    struct stat st {};
    const std::error_code refusal = ::fstat(fd_, &st) != 0
                                        ? std::error_code(errno != 0 ? errno : EIO, std::generic_category())
                                        : FileTypeRefusal(st.st_mode);
    if (refusal) {
        ::close(fd_);
        Fail(refusal, path_);
    }
    size_ = st.st_size;
}

PosixFile::~PosixFile() { ::close(fd_); } // closed on every way out of a load

std::int64_t PosixFile::Size() { return size_; }

std::size_t PosixFile::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    // Before the first read that leaves part of the file unread, ask the
    // kernel not to read ahead: a cold read then pulls in only the pages
    // asked for, not the sample data after them. It is only advice, so a
    // refusal changes nothing.
    if (!advised_ && offset < size_ && static_cast<std::int64_t>(count) < size_ - offset) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
        advised_ = true;
    }
    return ReadFileAt(fd_, offset, out, count, path_);
}
