#pragma once

#include <cstdint>

// The file stores every number big-endian. The reader assembles two or four
// file bytes with the first byte lowest and exchanges them, so the result is
// the file's value in two's-complement form whatever the host's byte order.
std::int16_t SwapBytes16(std::int16_t a);
std::int32_t SwapBytes32(std::int32_t a);

// The file's big-endian value at p (two or four bytes).
std::int16_t ReadBig16(const std::uint8_t* p);
std::int32_t ReadBig32(const std::uint8_t* p);
