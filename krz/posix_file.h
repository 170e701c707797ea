#pragma once

#include "krz/byte_source.h"

#include <string>
#include <system_error>

// A regular file on disk as a ByteSource, open for as long as the object
// lives. The only file of the reader that talks to the system directly.
// Reads up to `count` bytes at `offset` of the file open as `fd`, as many
// as there are before its end; throws std::system_error naming `path`.
std::size_t ReadFileAt(int fd, std::int64_t offset, std::uint8_t* out, std::size_t count, const std::string& path);

class PosixFile final : public ByteSource {
public:
    // Opens `path` for reading. The open never waits (a FIFO or a device
    // named like a .KRZ file would otherwise block it), and anything but a
    // regular file is refused. Throws std::system_error naming the path.
    explicit PosixFile(const std::string& path);
    // The same for `name` in the directory open as `dirFd`; `path` names it
    // in errors. A symbolic link there is followed, as a path's would be.
    PosixFile(int dirFd, const std::string& name, const std::string& path);
    ~PosixFile() override;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::int64_t Size() override;
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

private:
    void Examine();
    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    bool advised_ = false;
};
