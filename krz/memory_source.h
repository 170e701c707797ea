#pragma once

#include "krz/byte_source.h"

#include <algorithm>
#include <cstring>
#include <span>

// Bytes in memory as a ByteSource: `bytes` are the data's leading bytes and
// `size` its real length, which may be larger; a read past the bytes held
// comes back short, so those bytes read as zeros.
class MemorySource final : public ByteSource {
public:
    MemorySource(std::span<const std::uint8_t> bytes, std::int64_t size) : bytes_(bytes), size_(size) {}

    std::int64_t Size() override { return size_; }

    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override
    {
        const auto held = static_cast<std::int64_t>(bytes_.size());
        if (offset < 0 || offset >= held)
            return 0;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(held - offset, static_cast<std::int64_t>(count)));
        std::memcpy(out, bytes_.data() + offset, n);
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::int64_t size_;
};
