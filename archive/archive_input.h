#pragma once

#include "archive/archive_source.h"
#include "platform/file_stamp.h"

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
//
// A file is read in blocks that follow the library's way through it: after
// a jump (a skip or seek past the bytes held, further than the last block
// was long) one small block, as a member's header and the first bytes of
// its data need; reading on where the last block ended, or a little past
// it, blocks twice as large each time, up to 64 KiB, as directories,
// compressed streams and members lying close together are read. So a
// member whose samples are skipped costs one read of about 4 KiB, not of
// 64 KiB.
class ArchiveInput {
public:
    // What a file was when it was opened: a file opened again is the same
    // when its stamp is. A buffer's stamp is all zeros.
    using Identity = FileStamp;

    // The source's bytes, or its file opened without blocking; throws
    // std::system_error naming the shown path when the file cannot be
    // opened or is not a regular file.
    explicit ArchiveInput(const Source& source);
    ~ArchiveInput();
    ArchiveInput(const ArchiveInput&) = delete;
    ArchiveInput& operator=(const ArchiveInput&) = delete;

    // Hands the input to `archive` (archive_read_open1), from its first
    // byte, also when an earlier reader had it; the library's status.
    int Open(struct archive* archive);

    // Up to `count` bytes at `offset`, read apart from the library's
    // reading (by any thread).
    std::string ReadAt(std::int64_t offset, std::size_t count) const;
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) const;
    std::int64_t Size() const { return size_; }
    const Identity& Id() const { return identity_; }

    // How many bytes the first read after a jump takes from the file: by
    // default 4 KiB (a member's header and its first bytes, as a file's
    // first page would be read); less when the caller knows that only a
    // header follows.
    static constexpr std::size_t kHeadRead = 4096;
    void SetJumpRead(std::size_t bytes) { jumpRead_ = bytes; }

    // The most bytes each read hands the library from now on, 0 for no
    // bound; served from the block held where it can, without reading the
    // file again. A member's compressed data handed in small pieces is
    // decompressed only as far as the bytes asked for need.
    void LimitPieces(std::size_t bytes) { pieceLimit_ = bytes; }
    // The bytes handed to the library so far.
    std::int64_t Handed() const { return handed_; }
    // Whether the library has sought in the input since Open returned (a
    // zip's reader that goes by the central directory seeks to it at the
    // first header; the one that reads a zip as a stream never seeks).
    bool Sought() const { return sought_; }

private:
    void Examine(const std::string& path);
    void OpenFile(const Source& source);
    bool Fill(struct archive* archive);
    static long Read(struct archive*, void* self, const void** buffer);
    static std::int64_t Skip(struct archive*, void* self, std::int64_t request);
    static std::int64_t Seek(struct archive*, void* self, std::int64_t offset, int whence);

    int fd_ = -1; // -1: the bytes are in memory
    std::span<const std::uint8_t> bytes_;
    std::int64_t size_ = 0;
    Identity identity_;
    std::int64_t position_ = 0;  // the next byte the library gets
    std::vector<std::uint8_t> block_; // what the last read of a file gave,
    std::int64_t blockStart_ = 0;     // from this offset,
    std::size_t blockHeld_ = 0;       // this many bytes
    std::size_t lastRead_ = 0;        // the size of that read
    std::size_t jumpRead_ = kHeadRead;
    std::size_t pieceLimit_ = 0;
    std::int64_t handed_ = 0;
    bool sought_ = false;
};
