/*
 * Formats byte counts as bytes, K or Meg, cutting surplus decimals off. AppendBkm picks the unit
 * and AppendCutDown does the division in integers.
 */
#include "text/size_text.h"

#include "text/decimal.h"

#include <cmath>

namespace {

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kMegabyte = 1024 * 1024;

// floor(count * scale / unit) / scale as text, computed exactly in integers.
// Splitting off the whole units keeps count * scale from overflowing.
void AppendCutDown(std::string& out, std::int64_t count, std::int64_t unit, int decimals, std::string_view separator)
{
    const std::int64_t scale = decimals == 1 ? 10 : 100;
    AppendNumber(out, count / unit);
    // For 1500 bytes in K: 1 whole unit, remainder 476, and 476 * 10 / 1024 = 4, which gives
    // "1.4".
    std::int64_t fraction = (count % unit) * scale / unit;
    if (fraction == 0)
        return;
    out += separator;
    // With two decimals a fraction of 5 means .05 and needs its zero, while 50 is shortened to 5
    // and reads .5.
    if (decimals == 2 && fraction < 10)
        out += '0';
    else if (decimals == 2 && fraction % 10 == 0)
        fraction /= 10; // no trailing zero
    AppendNumber(out, fraction);
}

} // namespace

void AppendBkm(std::string& out, std::int64_t number, std::string_view decimalSeparator)
{
    // Negative numbers stop here too, so AppendCutDown gets no negative remainder.
    if (number < kKilobyte) {
        AppendNumber(out, number);
        out += " bytes";
    } else if (number < kMegabyte) {
        AppendCutDown(out, number, kKilobyte, 1, decimalSeparator);
        out += 'K';
    } else {
        AppendCutDown(out, number, kMegabyte, 2, decimalSeparator);
        out += " Meg";
    }
}

std::string Bkm(std::int64_t number, std::string_view decimalSeparator)
{
    std::string text;
    AppendBkm(text, number, decimalSeparator);
    return text;
}

double Round1(double number) { return std::floor(number * 10) / 10; }
double Round2(double number) { return std::floor(number * 100) / 100; }
