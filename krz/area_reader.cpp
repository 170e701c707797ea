#include "krz/area_reader.h"

#include <algorithm>

AreaReader::AreaReader(ByteSource& source, ReadSizes sizes)
    : source_(source), sizes_(sizes), limit_(std::max<std::int64_t>(0, source.Size()))
{
    Fill(0, sizes_.first);
}

AreaReader::AreaReader(ByteSource& source, ReadSizes sizes, std::vector<std::uint8_t>& room)
    : source_(source), sizes_(sizes), limit_(std::max<std::int64_t>(0, source.Size())), room_(&room)
{
    window_.swap(room);
    Fill(0, sizes_.first);
}

AreaReader::~AreaReader()
{
    constexpr std::size_t kKept = 64 << 10; // a larger window (a long object area) is let go of
    if (room_ && window_.capacity() <= kKept)
        room_->swap(window_);
}

void AreaReader::LimitTo(std::int64_t end) { limit_ = std::min(limit_, end); }

void AreaReader::Fill(std::int64_t offset, std::size_t count)
{
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(limit_ - offset, static_cast<std::int64_t>(count)));
    window_.resize(wanted);
    windowStart_ = offset;
    if (wanted == 0)
        return;
    const std::size_t got = source_.ReadAt(offset, window_.data(), wanted);
    window_.resize(got);
    if (got < wanted)
        limit_ = WindowEnd(); // a short read is the end of the data
}

void AreaReader::Extend(std::int64_t end)
{
    const std::int64_t from = WindowEnd();
    const auto count = static_cast<std::size_t>(end - from);
    window_.resize(static_cast<std::size_t>(end - windowStart_));
    const std::size_t got = source_.ReadAt(from, window_.data() + (from - windowStart_), count);
    window_.resize(static_cast<std::size_t>(from - windowStart_) + got);
    if (got < count)
        limit_ = WindowEnd();
}

void AreaReader::Copy(std::int64_t offset, std::uint8_t* out, std::size_t count)
{
    // Compared by subtraction, so that no offset from the file can overflow.
    if (offset < 0 || offset >= limit_)
        return;
    const auto present = static_cast<std::int64_t>(std::min<std::int64_t>(limit_ - offset, static_cast<std::int64_t>(count)));
    if (offset < windowStart_ || WindowEnd() - offset < present) {
        // The rest of the area up to the one-piece bound comes in one read,
        // the first time the walk goes past the first read; beyond that
        // bound the window moves on, one chunk per header.
        const std::int64_t piece = std::min(limit_, static_cast<std::int64_t>(sizes_.area));
        if (windowStart_ == 0 && WindowEnd() < piece && piece - offset >= present)
            Extend(piece);
        else
            Fill(offset, std::max(sizes_.onDemand, count));
    }
    // A read may have found the data shorter than the limit said.
    const std::int64_t held = std::min(WindowEnd() - offset, present);
    if (held > 0)
        std::memcpy(out, window_.data() + (offset - windowStart_), static_cast<std::size_t>(held));
}
