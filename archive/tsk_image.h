#pragma once

#include "krz/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TSK_IMG_INFO;

// The bytes of a disk image as The Sleuth Kit's library reads them: an
// image of the library's "external" kind whose reads go to a ByteSource (a
// file on disk or bytes in memory), so that the library opens no file of
// its own and looks for no split parts beside it.
class TskImage {
public:
    // `bytes` must outlive the image. Throws std::bad_alloc.
    explicit TskImage(ByteSource& bytes);
    ~TskImage();
    TskImage(const TskImage&) = delete;
    TskImage& operator=(const TskImage&) = delete;

    TSK_IMG_INFO* Get() const;
    // Makes the library take the image for `size` bytes long; reads past
    // the bytes there are still fail.
    void ClaimSize(std::int64_t size);

    // Why the last read of the bytes failed (std::system_error's message);
    // empty when none did.
    const std::string& ReadFailure() const { return failure_; }

    struct Info; // the library's image record with a way back to this object
    // The library's read: what ReadAt gives, or -1 with the failure kept.
    long Read(std::int64_t offset, std::uint8_t* out, std::size_t count);

private:
    Info* info_;
    ByteSource& bytes_;
    std::string failure_;
};
