/*
 * Writes bit fields by reading one or two 32-bit words into a 64-bit window, replacing the masked
 * bits and storing the words back, so neighbouring fields keep their values. Byte fields are plain
 * copies.
 */
#include "lib/tdb/bits.h"

#include <cstring>

namespace {
std::uint32_t load32(const std::uint8_t* p) {
    // The top byte is cast first because shifting it as an int could reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void store32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
// The second word is touched only when the field crosses into it, so a field
// at the end of the storage never reads past the last slot.
bool crosses(std::uint32_t offset, std::uint32_t width) {
    return (offset & 31) + width > 32;
}
} // namespace

void VRDB_bitset(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                 std::uint32_t value) {
    std::uint8_t* w = record + (offset >> 5) * 4;
    const bool two = crosses(offset, width);
    std::uint64_t window = load32(w);
    if (two)
        window |= static_cast<std::uint64_t>(load32(w + 4)) << 32;
    const unsigned bit = offset & 31;
    // At offset 28 with width 8 the mask covers bits 28 to 35, so 4 bits land in each word. A
    // width of 0 changes nothing.
    const std::uint64_t mask = ((width >= 64 ? ~0ull : (1ull << width) - 1)) << bit;
    window = (window & ~mask) | ((static_cast<std::uint64_t>(value) << bit) & mask);
    store32(w, static_cast<std::uint32_t>(window));
    if (two)
        store32(w + 4, static_cast<std::uint32_t>(window >> 32));
}

// Offset and width must be multiples of 8, as remainders are dropped; no terminator is added to
// text.
void VRDB_bytesget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   void* destination) {
    std::memcpy(destination, record + offset / 8, width / 8);
}

void VRDB_bytesput(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   const void* source) {
    std::memcpy(record + offset / 8, source, width / 8);
}
