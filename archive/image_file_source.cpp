/*
 * Reads a file inside a disk image by following the library's list of runs. ReadAt cuts a request
 * at run boundaries, RunAt finds the run for each piece, and the bytes come from the underlying
 * image. Runs that cannot give the file's data end in Fail, which keeps the reason in failure_ and
 * throws.
 */
#include "archive/image_file_source.h"

#include <tsk/libtsk.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <system_error>

// The run list is not copied, so it must outlive this object. A negative size counts as an empty
// file.
ImageFileSource::ImageFileSource(ByteSource& image, std::int64_t base, std::uint32_t blockSize,
                                 const TSK_FS_ATTR_RUN* runs, std::int64_t size)
    : image_(image), base_(base), blockSize_(blockSize), runs_(runs), cursor_(runs), size_(std::max<std::int64_t>(size, 0))
{
}

void ImageFileSource::Fail(int error, const char* reason)
{
    failure_ = reason;
    throw std::system_error(error, std::generic_category(), failure_);
}

// The run holding byte `offset` of the file, or null. The library's run
// offsets and lengths are in blocks; anything out of range counts as missing.
const TSK_FS_ATTR_RUN* ImageFileSource::RunAt(std::int64_t offset)
{
    const std::int64_t block = offset / blockSize_;
    // The search goes on from the last run found, so reading forward does not walk the list again.
    // It restarts for an earlier block or after running off the end.
    if (!cursor_ || static_cast<std::int64_t>(cursor_->offset) > block)
        cursor_ = runs_;
    for (; cursor_; cursor_ = cursor_->next) {
        const auto first = static_cast<std::int64_t>(cursor_->offset);
        const auto length = static_cast<std::int64_t>(cursor_->len);
        // The bound on the length keeps the multiplications by the block size in ReadAt from
        // overflowing.
        if (first < 0 || length < 0 || length > INT64_MAX / blockSize_)
            return nullptr;
        if (block >= first && block - first < length)
            return cursor_;
    }
    return nullptr;
}

std::size_t ImageFileSource::ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    if (offset < 0)
        throw std::system_error(EINVAL, std::generic_category(), "negative offset");
    if (offset >= size_)
        return 0;
    count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const TSK_FS_ATTR_RUN* run = RunAt(at);
        if (!run && !runs_)
            Fail(EILSEQ, "its cluster chain loops or is missing");
        if (!run || (run->flags & TSK_FS_ATTR_RUN_FLAG_FILLER))
            Fail(EILSEQ, "its cluster chain ends before the file does, or points past the file system");
        if (run->flags & TSK_FS_ATTR_RUN_FLAG_ENCRYPTED)
            Fail(EILSEQ, "the file is encrypted");
        // With 512-byte blocks and a first run of four, 1,024 bytes at offset 1,536 take 512 from
        // that run and the rest from the next.
        const std::int64_t within = at - static_cast<std::int64_t>(run->offset) * blockSize_;
        const std::int64_t left = static_cast<std::int64_t>(run->len) * blockSize_ - within;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(count - done)));
        // A sparse run has no data in the image and reads as zeros.
        if (run->flags & TSK_FS_ATTR_RUN_FLAG_SPARSE) {
            std::memset(out + done, 0, n);
            done += n;
            continue;
        }
        std::int64_t where = 0;
        // The address comes from the image and may be damaged, so each step to a byte position is
        // checked for overflow.
        if (__builtin_mul_overflow(static_cast<std::int64_t>(run->addr), blockSize_, &where) ||
            __builtin_add_overflow(where, base_, &where) || __builtin_add_overflow(where, within, &where))
            Fail(EILSEQ, "its cluster chain points past the file system");
        const std::size_t got = image_.ReadAt(where, out + done, n);
        done += got;
        if (got < n)
            Fail(EIO, "the image ends before the file's data: it is cut short");
    }
    return done;
}
