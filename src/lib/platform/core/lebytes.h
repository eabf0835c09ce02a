// Little-endian loads and stores at any alignment: image records and fonts
// come from files at arbitrary offsets.
#pragma once

#include <cstdint>
#include <cstring>

// Puts the value together byte by byte, so the host's byte order does not matter: bytes 34 12 in
// hex give 0x1234.
inline std::uint16_t LE_load16(const void* p) {
    std::uint8_t b[2];
    std::memcpy(b, p, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
// Touches exactly three bytes, so a triple at the very end of a buffer can be read; the top byte
// of the result is 0.
inline std::uint32_t LE_load24(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return b[0] | b[1] << 8 | std::uint32_t(b[2]) << 16;
}
inline std::uint32_t LE_load32(const void* p) {
    std::uint8_t b[4];
    std::memcpy(b, p, 4);
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // a signed int.
    return b[0] | b[1] << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}
// Higher bits are dropped: 0x12345 stores 45 23.
inline void LE_store16(void* p, std::uint32_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    std::memcpy(p, b, 2);
}
inline void LE_store24(void* p, std::uint32_t v) {
    const std::uint8_t b[3] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)};
    std::memcpy(p, b, 3);
}
inline void LE_store32(void* p, std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                               std::uint8_t(v >> 24)};
    std::memcpy(p, b, 4);
}
