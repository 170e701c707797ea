// The archive library converts the times of every header it passes (a
// zip's members and central directory with mktime, ISO 9660 records with
// timegm), The Sleuth Kit's library three for each FAT entry it opens with
// mktime; the C library's versions take one lock of the whole process at
// each call, so threads reading one archive or image in parts wait on one
// another there more than they read. No time of a member or entry is ever
// shown, so both libraries' calls come here: the time taken as UTC, by
// arithmetic alone. Both libraries are linked in statically and their calls
// redirected by the linker (-Wl,--wrap, archive/CMakeLists.txt): that
// reaches their calls and no one else's, whereas defining mktime for the
// whole process would also take local times from the windows' toolkit, and
// no linker option reaches into a shared library's calls.
#include "platform/utc_time.h"

extern "C" std::time_t __wrap_mktime(std::tm* tm) { return UtcTimeOf(*tm); }
extern "C" std::time_t __wrap_timegm(std::tm* tm) { return UtcTimeOf(*tm); }
