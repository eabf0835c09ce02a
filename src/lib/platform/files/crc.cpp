/*
 * Computes two checksums a byte at a time through 256-entry tables built at compile time, one for
 * each bit order. Neither function keeps state between calls.
 */
#include "lib/platform/files/crc.h"

#include <array>

namespace {

// Most-significant-bit-first table of 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> make_crc32_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The index sits in the top byte, so for entry 1 the eighth shift drops its only bit and
        // leaves the bare polynomial, 0x04C11DB7.
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        t[i] = c;
    }
    return t;
}

// Least-significant-bit-first table of the reflected polynomial 0xA001.
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
}

constexpr auto kCrc32 = make_crc32_table();
constexpr auto kCrc16 = make_crc16_table();
static_assert(kCrc32[1] == 0x04C11DB7u);
static_assert(kCrc16[1] == 0xC0C1u);

} // namespace

std::uint32_t CRC32_compute(const void* data, std::size_t count) {
    if (count < 4)
        return 0;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t r = ~(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                        std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
    // The outgoing top byte picks the table entry and the next data byte enters at the bottom.
    // With exactly four bytes the loop is skipped and the two inversions cancel.
    for (std::size_t i = 4; i < count; ++i)
        r = kCrc32[r >> 24] ^ ((r << 8) | p[i]);
    return ~r;
}

std::uint16_t CRC16_compute(const void* data, std::size_t count, std::uint16_t initial) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint16_t c = initial;
    // Passing one piece's result as the next initial equals a single call over both pieces; the
    // disk cache relies on this.
    for (std::size_t i = 0; i < count; ++i)
        c = static_cast<std::uint16_t>((c >> 8) ^ kCrc16[(c ^ p[i]) & 0xFF]);
    return c;
}
