#pragma once

#include <cstddef>
#include <cstdint>

// Where KRZFile::Load takes a file's bytes from: a file on disk, or a member
// of an archive read as a stream. The reader asks for the first page (the
// header, and in the usual case the whole object area), then if need be the
// rest of the area up to 1 MiB, then (for a damaged area that claims more
// than that) one small chunk per header further on, so the start offsets of
// successive reads never decrease; a stream can serve them by skipping
// forward. A read may overlap the end of the one before it, and never asks
// for more than Size() allows.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The real length of the data in bytes.
    virtual std::int64_t Size() = 0;
    // Reads up to `count` bytes at `offset` into `out` and returns how many
    // there were before the end of the data. Throws std::system_error on a
    // failed read.
    virtual std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) = 0;
    // How many bytes the reader asks for first, before the header says
    // where the area ends; 0 for its own choice (a page, as a disk delivers
    // it whole anyway). A source that must decompress every byte it gives
    // asks for the header alone, and the area is then read in one piece.
    virtual std::size_t FirstRead() const { return 0; }
};
