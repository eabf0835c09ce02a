/*
 * Computes the checksum a byte at a time through a table built on first use.
 */
#include "lib/tdb/crc.h"

namespace {
std::uint32_t g_table[256];
bool g_ready = false;
} // namespace

void VRDB_crcinit() {
    if (g_ready)
        return;
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Entry 1 shifts up to the top bit and ends as the polynomial itself.
        std::uint32_t r = i << 24;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        g_table[i] = r;
    }
    g_ready = true;
}

// Passing the result back in continues over the next piece of data.
std::uint32_t VRDB_crc(std::uint32_t reg, const void* data, std::size_t n) {
    VRDB_crcinit();
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        reg = (reg << 8) ^ g_table[((reg >> 24) ^ p[i]) & 0xFF];
    return reg;
}
