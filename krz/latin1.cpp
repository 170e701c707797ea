/*
 * Turns 8-bit text into UTF-8, one or two bytes for each input byte.
 */
#include "krz/latin1.h"

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    AppendLatin1AsUtf8(out, latin1);
    return out;
}

void AppendLatin1AsUtf8(std::string& out, std::string_view latin1)
{
    out.reserve(out.size() + 2 * latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Byte 0xE9 gives 0xC3 0xA9: its top two bits end the lead byte, its low six the next.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}
