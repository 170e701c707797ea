#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A byte count as the windows show it: "1023 bytes", "1.4K", "2047.99 Meg".
// Kilobytes and megabytes are cut down (never rounded up) to one and two
// decimals; trailing zeros and a bare separator are dropped. A negative
// count always takes the bytes form.
std::string Bkm(std::int64_t number, std::string_view decimalSeparator = ".");
// The same appended to `out`.
void AppendBkm(std::string& out, std::int64_t number, std::string_view decimalSeparator = ".");

// `number` cut down to one and to two decimals.
double Round1(double number);
double Round2(double number);
