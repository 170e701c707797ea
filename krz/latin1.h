#pragma once

#include <string>
#include <string_view>

// Text from a .KRZ file is 8-bit, one character per byte: byte n is U+00nn.
std::string Latin1ToUtf8(std::string_view latin1);
// The same appended to `out`.
void AppendLatin1AsUtf8(std::string& out, std::string_view latin1);
