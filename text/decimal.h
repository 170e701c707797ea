#pragma once

#include <charconv>
#include <cstdint>
#include <string>

// A number as every text of the program writes it: plain decimal, a minus
// sign when negative, no grouping.
inline void AppendNumber(std::string& out, std::int64_t number)
{
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}
