#pragma once

#include <ctime>

// The time a broken-down UTC time stands for, by arithmetic alone (the
// proleptic Gregorian calendar; fields out of their ranges carry over as
// mktime's do): no time zone, no lock, no file read.
inline std::time_t UtcTimeOf(const std::tm& tm)
{
    const long long months = tm.tm_year * 12LL + tm.tm_mon; // since 1900
    long long y = 1900 + (months >= 0 ? months / 12 : (months - 11) / 12);
    const long long m = months - (y - 1900) * 12 + 1;
    // Days from 1970-01-01 to y-m-1, then to the day itself.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    const long long days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    return static_cast<std::time_t>(((days * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec);
}
