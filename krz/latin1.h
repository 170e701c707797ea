#pragma once

#include <string>
#include <string_view>

// Text from a .KRZ file is 8-bit, one character per byte: byte n is U+00nn.
std::string Latin1ToUtf8(std::string_view latin1);
