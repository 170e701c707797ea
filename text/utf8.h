#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as every part of the program reads and writes it: one decoder, so
// that the JSON records, the catalogue's search and the shown names agree
// on which bytes are valid (no overlong forms, surrogates or values past
// U+10FFFF).

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character at the start of `text` (not empty) and its length in
// bytes; kReplacementCharacter and 1 for a byte that starts no valid sequence.
char32_t DecodeUtf8(std::string_view text, std::size_t& length);

// Appends `c` encoded.
void AppendUtf8(std::string& out, char32_t c);

// Whether `bytes` are valid UTF-8 throughout.
bool IsUtf8(std::string_view bytes);
