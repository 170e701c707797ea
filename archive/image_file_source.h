#pragma once

#include "krz/byte_source.h"

#include <cstdint>
#include <string>

struct TSK_FS_ATTR_RUN;

// One file of a disk image as a ByteSource for KRZFile: the runs of
// clusters that the library found for it (its FAT chain), read straight
// from the image's bytes, so that a read of the file's first page reads
// that page and nothing of its sample data (the library's own reads go
// through a cache of 64 KiB blocks). Reads that start before the one before
// are served too, from the start of the run list.
class ImageFileSource final : public ByteSource {
public:
    // `runs` (which must outlive the source) count blocks of `blockSize`
    // bytes from `base`, the file system's offset in `image`; `size` is the
    // file's length as its directory entry gives it.
    ImageFileSource(ByteSource& image, std::int64_t base, std::uint32_t blockSize, const TSK_FS_ATTR_RUN* runs,
                    std::int64_t size);

    std::int64_t Size() override { return size_; }
    // Throws std::system_error where the runs do not cover the bytes asked
    // for or the image ends before them; Failure() then says why.
    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

    const std::string& Failure() const { return failure_; }

private:
    [[noreturn]] void Fail(int error, const char* reason);
    const TSK_FS_ATTR_RUN* RunAt(std::int64_t offset);

    ByteSource& image_;
    std::int64_t base_;
    std::int64_t blockSize_;
    const TSK_FS_ATTR_RUN* runs_;
    const TSK_FS_ATTR_RUN* cursor_; // where the last read found its run
    std::int64_t size_;
    std::string failure_;
};
