/*
 * Turns a byte count into short text and cuts doubles down to one or two decimals. Bkm picks the
 * unit by size and leaves the digits to CutDown; nothing is rounded up, so 1048575 with "." as
 * separator gives "1023.9K".
 */
#include "browser/size_text.h"

#include <cmath>

namespace {

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kMegabyte = 1024 * 1024;

// floor(count * scale / unit) / scale as text, computed exactly in integers.
// Splitting off the whole units keeps count * scale from overflowing.
std::string CutDown(std::int64_t count, std::int64_t unit, int decimals, std::string_view separator)
{
    const std::int64_t scale = decimals == 1 ? 10 : 100;
    const std::int64_t whole = count / unit;
    std::int64_t fraction = (count % unit) * scale / unit;
    std::string text = std::to_string(whole);
    if (fraction == 0)
        return text;
    std::string digits = std::to_string(fraction);
    // 5 hundredths come from to_string as "5"; the zero put in front makes "05", so the text reads
    // .05 and not .5.
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    // Ends because fraction is not zero here.
    while (digits.back() == '0')
        digits.pop_back();
    text += separator;
    text += digits;
    return text;
}

} // namespace

std::string Bkm(std::int64_t number, std::string_view decimalSeparator)
{
    if (number < kKilobyte)
        return std::to_string(number) + " bytes";
    if (number < kMegabyte)
        return CutDown(number, kKilobyte, 1, decimalSeparator) + "K";
    return CutDown(number, kMegabyte, 2, decimalSeparator) + " Meg";
}

double Round1(double number) { return std::floor(number * 10) / 10; }
double Round2(double number) { return std::floor(number * 100) / 100; }
