#pragma once

#include "krz/byte_source.h"

#include <cstdint>
#include <vector>

// A ByteSource over data that can only be read forward (a member as the
// archive library hands it out, or as it is inflated): it keeps the last
// few bytes it passed, so that a read may overlap the one before, and bytes
// it skips are read and dropped, never kept. So data of any size costs a
// small fixed amount of memory, and only the bytes up to the last one asked
// for are read.
class ForwardSource : public ByteSource {
public:
    static constexpr std::size_t kKeep = 4096;

    std::size_t ReadAt(std::int64_t offset, std::uint8_t* out, std::size_t count) override;

protected:
    // Up to `count` bytes following those pulled before: fewer only at the
    // end of the data. Throws std::system_error when they cannot be read.
    virtual std::size_t Pull(std::uint8_t* out, std::size_t count) = 0;
    // The bytes pulled so far.
    std::int64_t Position() const { return position_; }

private:
    std::int64_t position_ = 0;
    void Discard(std::int64_t count);
    void Remember(const std::uint8_t* data, std::size_t count);

    std::vector<std::uint8_t> tail_; // the last bytes before position_, at most kKeep
};
