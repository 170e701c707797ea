// The archive library converts the times of every header it passes (each
// member of a zip and each entry of its central directory with mktime, each
// ISO 9660 record with timegm), and the C library's versions of both take
// one lock of the whole process at each call: threads reading parts of one
// archive would wait on one another there more than they read. krz shows
// no time of a member and keeps none in its catalogue, so it defines both
// for all its code: the time taken as UTC, by arithmetic alone. (It names
// dates through localtime_r and strftime, which stay the C library's; the
// windows show file times and keep the C library's mktime too.)
#include "platform/utc_time.h"

extern "C" std::time_t mktime(std::tm* tm) noexcept { return UtcTimeOf(*tm); }
extern "C" std::time_t timegm(std::tm* tm) noexcept { return UtcTimeOf(*tm); }
