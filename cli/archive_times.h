#pragma once

#include <algorithm>

// Threads that read one ISO image or zip in parts, out of `jobs`: more than
// a few gain nothing, as every part passes the headers before its own. They
// pay in krz, whose time conversions take no lock (archive_times.cpp).
inline unsigned ArchiveParts(unsigned jobs) { return std::clamp(jobs, 1u, 4u); }
