/*
 * Builds each number from single bytes by shifts, then reverses its bytes, so the pointer given
 * needs no alignment.
 */
#include "krz/byte_order.h"

std::int16_t SwapBytes16(std::int16_t a)
{
    // Unsigned, so that the right shift brings in zeros and not copies of the sign bit: 0x80FF
    // becomes 0xFF80.
    const auto u = static_cast<std::uint16_t>(a);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((u << 8) | (u >> 8)));
}

std::int32_t SwapBytes32(std::int32_t a)
{
    const auto u = static_cast<std::uint32_t>(a);
    return static_cast<std::int32_t>((u << 24) | ((u << 8) & 0x00FF0000u) | ((u >> 8) & 0x0000FF00u) | (u >> 24));
}

std::int16_t ReadBig16(const std::uint8_t* p)
{
    const auto raw = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return SwapBytes16(static_cast<std::int16_t>(raw));
}

std::int32_t ReadBig32(const std::uint8_t* p)
{
    const std::uint32_t raw = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                              (std::uint32_t{p[3]} << 24);
    return SwapBytes32(static_cast<std::int32_t>(raw));
}
