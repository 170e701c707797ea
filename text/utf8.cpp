/*
 * Decodes, encodes and validates UTF-8 one character at a time. DecodeUtf8 reports how many bytes
 * it took and its callers advance by that; IsUtf8 is such a loop. AppendUtf8 goes the other way
 * and picks one to four bytes by the size of the value.
 */
#include "text/utf8.h"

char32_t DecodeUtf8(std::string_view text, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    // Stays 1 on every failing return, so a loop that adds the length moves past a bad byte and
    // tries again at the next one.
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t need = 0;
    char32_t value = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes, so
    // these leads end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return kReplacementCharacter;
    }
    // The size test must come first, as it keeps the byte reads here and in the loop within the
    // text.
    if (text.size() < need || byte(1) < low || byte(1) > high)
        return kReplacementCharacter;
    for (std::size_t i = 1; i < need; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return kReplacementCharacter;
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives E9.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    length = need;
    return value;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = 0;
        if (DecodeUtf8(bytes.substr(i), length) == kReplacementCharacter && length == 1)
            return false; // (a real U+FFFD is three bytes long)
        i += length;
    }
    return true;
}
