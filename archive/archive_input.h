#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct archive;

// The bytes of one archive as the archive library reads them: a regular
// file, or a buffer (an archive read out of another archive, or the
// fuzzer's input). Skips and seeks stop at the end of the data, so that an
// archive cut short is reported as truncated instead of reading as if it
// ended early.
class ArchiveInput {
public:
    // A regular file, opened without blocking; throws std::system_error
    // naming the path when it cannot be opened or is not a regular file.
    explicit ArchiveInput(const std::string& path);
    // The same for `name` in the directory open as `dirFd`; `path` names it in errors.
    ArchiveInput(int dirFd, const std::string& name, const std::string& path);
    explicit ArchiveInput(std::span<const std::uint8_t> bytes);
    ~ArchiveInput();
    ArchiveInput(const ArchiveInput&) = delete;
    ArchiveInput& operator=(const ArchiveInput&) = delete;

    // Hands the input to `archive` (archive_read_open1), from its first
    // byte, also when an earlier reader had it; the library's status.
    int Open(struct archive* archive);

    // Up to `count` bytes at `offset`, read apart from the library's reading.
    std::string ReadAt(std::int64_t offset, std::size_t count) const;
    std::int64_t Size() const { return size_; }

private:
    void Examine(const std::string& path);
    static long Read(struct archive*, void* self, const void** buffer);
    static std::int64_t Skip(struct archive*, void* self, std::int64_t request);
    static std::int64_t Seek(struct archive*, void* self, std::int64_t offset, int whence);

    int fd_ = -1; // -1: the bytes are in memory
    std::span<const std::uint8_t> bytes_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> block_; // what the last read of a file gave
};
