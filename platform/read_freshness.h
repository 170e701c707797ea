#pragma once

#include "platform/directory_entries.h"

#include <chrono>
#include <cstdint>

// When a read of a directory still shows it. A directory is looked at (its
// device, inode and modification time) before it is read, with the clock
// read before the look; the read holds while a new look finds the same.
//
// A read taken within kRacyMargin of the directory's modification time may
// miss a change made later in the same tick of the file system's clock (two
// seconds on FAT), which leaves the time as it was: such a read is taken
// again once the margin has passed, and only then trusted for good. (Read
// again at every look instead, a wide directory made just before a sweep
// would be read once per subdirectory.)
namespace read_freshness {

inline constexpr std::chrono::nanoseconds kRacyMargin = std::chrono::seconds(3);

// Whether a read begun at `started` (file-clock nanoseconds) of a directory
// looked at as `identity` saw every change made to it before.
inline bool Trusted(const DirectoryIdentity& identity, std::int64_t started)
{
    return started - identity.modified_ns >= kRacyMargin.count();
}

// Whether a read of the directory looked at as `atRead`, trusted or not,
// still shows it when a look begun at `now` finds it as `current`.
inline bool StillFresh(const DirectoryIdentity& atRead, bool trusted, const DirectoryIdentity& current, std::int64_t now)
{
    return atRead == current && (trusted || !Trusted(current, now));
}

} // namespace read_freshness

// The time now in nanoseconds since the epoch of file times.
std::int64_t FileClockNow();
