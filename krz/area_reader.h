#pragma once

#include "krz/byte_source.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// How much the reader asks of its source at once.
struct ReadSizes {
    // The first read, before the header says where the area ends: one page,
    // which the disk delivers whole anyway, so it pulls in no more than a
    // read of the header alone would.
    std::size_t first = 4096;
    // When the walk goes past the first read, the object area is read on in
    // one piece up to this length, which covers every real file; a load
    // never holds more than this.
    std::size_t area = std::size_t{1} << 20;
    // Beyond that, each header the walk needs is read in a chunk this long.
    std::size_t onDemand = 4096;
};

// The bytes of a file's header and object area, served to the walk from a
// ByteSource. The caller asks for bytes at offsets that never decrease, so
// the source is read forward only. Bytes past the end of the data, or past
// the limit the header sets, read as zeros and are never asked for.
class AreaReader {
public:
    // Makes the first read.
    explicit AreaReader(ByteSource& source, ReadSizes sizes = {});
    // The same in the room of `room`, which it takes over and gives back
    // when it ends (kept only when small), so that a thread that loads file
    // after file reads each into the same room.
    AreaReader(ByteSource& source, ReadSizes sizes, std::vector<std::uint8_t>& room);
    ~AreaReader();
    AreaReader(const AreaReader&) = delete;
    AreaReader& operator=(const AreaReader&) = delete;

    // Nothing at or past `end` is read from now on.
    void LimitTo(std::int64_t end);

    // The N bytes at `offset`, zero where they lie past the data.
    template <std::size_t N>
    std::array<std::uint8_t, N> At(std::int64_t offset)
    {
        std::array<std::uint8_t, N> out{};
        Copy(offset, out.data(), N);
        return out;
    }

private:
    void Copy(std::int64_t offset, std::uint8_t* out, std::size_t count);
    // Replaces the window by up to `count` bytes at `offset`.
    void Fill(std::int64_t offset, std::size_t count);
    // Reads on at the window's end, up to offset `end`.
    void Extend(std::int64_t end);
    std::int64_t WindowEnd() const { return windowStart_ + static_cast<std::int64_t>(window_.size()); }

    ByteSource& source_;
    ReadSizes sizes_;
    std::int64_t limit_;           // the end of what may be read
    std::int64_t windowStart_ = 0; // the file offset of window_[0]
    std::vector<std::uint8_t> window_;
    std::vector<std::uint8_t>* room_ = nullptr;
};
