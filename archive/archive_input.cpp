/*
 * Feeds one archive's bytes to libarchive through its read, skip and seek callbacks, from a
 * descriptor or from a buffer. The three callbacks share position_: Skip and Seek only move it,
 * and Read calls Fill when it lies outside the block held, so passing over data costs no read by
 * itself. Open registers them and rewinds before the library starts. ReadAt stands apart: it reads
 * with pread and touches none of that state.
 */
#include "archive/archive_input.h"

#include "platform/failure.h"

#include <archive.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

constexpr std::size_t kLargestRead = 64 * 1024;

} // namespace

ArchiveInput::ArchiveInput(const Source& source)
{
    if (source.inMemory) {
        // bytes_ is a span and owns nothing: the buffer behind it has to outlive this object.
        bytes_ = source.bytes;
        size_ = static_cast<std::int64_t>(source.bytes.size());
    } else {
        OpenFile(source);
    }
}

void ArchiveInput::OpenFile(const Source& source)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file's type is checked
    // only afterwards, on the open descriptor.
    fd_ = ::openat(source.dirFd, source.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), source.shownPath);
    Examine(source.shownPath);
}

void ArchiveInput::Examine(const std::string& path)
{
    struct stat st {};
    const std::error_code refusal =
        ::fstat(fd_, &st) != 0 ? std::error_code(errno, std::generic_category()) : FileTypeRefusal(st.st_mode);
    // Throwing from here leaves the constructor unfinished, so the destructor will not run and the
    // descriptor must be closed first.
    if (refusal) {
        ::close(fd_);
        throw std::system_error(refusal, path);
    }
    size_ = st.st_size;
    identity_ = StampOf(st);
    block_.resize(kLargestRead);
}

ArchiveInput::~ArchiveInput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int ArchiveInput::Open(struct archive* archive)
{
    // The block held and handed_ carry over: another reader is served from that block if it covers
    // offset 0, and handed_ counts on across opens. SetJumpRead and LimitPieces have to be called
    // after this, or their values are lost.
    position_ = 0;
    pieceLimit_ = 0;
    jumpRead_ = kHeadRead;
    archive_read_set_callback_data(archive, this);
    archive_read_set_read_callback(archive, &ArchiveInput::Read);
    archive_read_set_skip_callback(archive, &ArchiveInput::Skip);
    archive_read_set_seek_callback(archive, &ArchiveInput::Seek);
    const int status = archive_read_open1(archive);
    sought_ = false; // the readers' bids seek too
    return status;
}

std::string ArchiveInput::ReadAt(std::int64_t offset, std::size_t count) const
{
    // Bounds the allocation by what the data holds: with size_ 100, offset 90 and count 20 it is
    // 10 bytes, and past the end none.
    std::string bytes(static_cast<std::size_t>(std::clamp<std::int64_t>(size_ - offset, 0, static_cast<std::int64_t>(count))),
                      '\0');
    bytes.resize(ReadAt(offset, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    return bytes;
}

std::size_t ArchiveInput::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) const
{
    if (offset < 0 || offset >= size_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
    if (fd_ < 0) {
        std::memcpy(out, bytes_.data() + offset, count);
        return count;
    }
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_, out + got, count - got, offset + static_cast<std::int64_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        // An error ends the loop like the end of the file does: the caller sees only a count
        // shorter than asked.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Reads the block the library's position lies in, sized by how the
// library came there; false (the library told why) when the read fails.
bool ArchiveInput::Fill(struct archive* archive)
{
    // Reading on, or past a gap smaller than the last read (members that
    // lie close together): larger blocks serve several at once.
    const std::int64_t gap = position_ - (blockStart_ + static_cast<std::int64_t>(blockHeld_));
    // After a read of 4096 bytes at 0, position 6000 leaves a gap of 1904 and the next block is
    // 8192 bytes; position 10000 leaves 5904 and counts as a jump. A negative gap, a move
    // backwards, is a jump too.
    const bool onward = lastRead_ > 0 && gap >= 0 && gap < static_cast<std::int64_t>(lastRead_);
    std::size_t count = onward ? std::min(lastRead_ * 2, kLargestRead) : jumpRead_;
    std::size_t got = 0;
    if (fd_ < 0) { // a window on the bytes, cut as a file's block would be
        got = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - position_));
    } else {
        count = std::min(count, block_.size());
        ssize_t n = 0;
        while ((n = ::pread(fd_, block_.data(), count, position_)) < 0) {
            if (errno != EINTR) {
                archive_set_error(archive, errno, "read failed");
                return false;
            }
        }
        // This is 0 when the file has shrunk since its size was taken; Read then returns 0, which
        // the library takes as the end.
        got = static_cast<std::size_t>(n);
    }
    blockStart_ = position_;
    blockHeld_ = got;
    lastRead_ = count;
    return true;
}

long ArchiveInput::Read(struct archive* archive, void* self, const void** buffer)
{
    auto& in = *static_cast<ArchiveInput*>(self);
    const bool held = in.position_ >= in.blockStart_ && in.position_ < in.blockStart_ + static_cast<std::int64_t>(in.blockHeld_);
    if (!held) {
        if (in.position_ >= in.size_)
            return 0;
        if (!in.Fill(archive))
            return -1;
    }
    const auto at = static_cast<std::size_t>(in.position_ - in.blockStart_);
    std::size_t count = in.blockHeld_ - at;
    // position_ advances by the piece alone, so the next call finds the rest still held: a block
    // of 4096 bytes with a limit of 512 serves eight calls.
    if (in.pieceLimit_ > 0)
        count = std::min(count, in.pieceLimit_);
    *buffer = (in.fd_ < 0 ? in.bytes_.data() + in.blockStart_ : in.block_.data()) + at;
    in.position_ += static_cast<std::int64_t>(count);
    in.handed_ += static_cast<std::int64_t>(count);
    return static_cast<long>(count);
}

std::int64_t ArchiveInput::Skip(struct archive*, void* self, std::int64_t request)
{
    auto& in = *static_cast<ArchiveInput*>(self);
    // With size_ 1000 and position_ 900, a request for 300 skips 100. The inner min keeps the
    // upper bound from going below 0, which std::clamp requires.
    const std::int64_t skipped = std::clamp<std::int64_t>(request, 0, in.size_ - std::min(in.position_, in.size_));
    in.position_ += skipped;
    return skipped; // less than asked: the library then finds the data truncated
}

std::int64_t ArchiveInput::Seek(struct archive* archive, void* self, std::int64_t offset, int whence)
{
    auto& in = *static_cast<ArchiveInput*>(self);
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.position_ : in.size_;
    // Compares without forming base + offset, which could overflow. The end itself is a valid
    // target: from 900 of 1000, +100 passes and +101 is refused.
    if ((offset < 0 && offset < -base) || (offset > 0 && offset > in.size_ - base)) {
        archive_set_error(archive, EINVAL, "seek outside the archive");
        return ARCHIVE_FATAL;
    }
    in.position_ = base + offset;
    in.sought_ = true;
    return in.position_;
}
