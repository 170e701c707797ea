#pragma once

#include "krz/byte_source.h"

#include <array>
#include <cstdint>
#include <string>

// A file a directory's read listed as a regular file, as a ByteSource:
// opened relative to its directory (following a link, as a path would),
// never waiting (O_NONBLOCK), and read from its first page, which tells its
// length when the file is shorter than a page: so a small file costs an
// open, one read and a close, and only a longer one a look at its length.
// Anything that is not a regular file by the time it is opened (a directory
// or FIFO put at its name since) fails as PosixFile fails it.
class ListedFile final : public ByteSource {
public:
    // Throws std::system_error naming `path`. `name` and `path` outlive it.
    ListedFile(int dirFd, const std::string& name, const std::string& path);
    ~ListedFile() override;
    ListedFile(const ListedFile&) = delete;
    ListedFile& operator=(const ListedFile&) = delete;

    std::int64_t Size() override;
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    // How long the object area its header claims is (0 for no K2000 file):
    // what its load will hold, before it is loaded.
    std::int64_t ClaimedArea() const;

private:
    static constexpr std::size_t kPage = 4096;
    const std::string& path_;
    int dirFd_;
    const std::string& name_;
    int fd_ = -1;
    std::int64_t size_ = -1;   // -1 until known
    std::size_t first_ = 0;    // bytes of the first page read
    bool advised_ = false;
    std::array<std::uint8_t, kPage> page_;
};
