// Fields of any width at any bit offset of a little-endian record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Reads width bits (1..32) at bit offset; sign-extends when is_signed. Inline:
// every row a scan or a condition looks at reads its fields through it.
inline void VRDB_bitget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                        std::uint32_t* value, bool is_signed) {
    const std::uint8_t* w = record + (offset >> 5) * 4;
    std::uint32_t lo;
    std::memcpy(&lo, w, 4);
    if constexpr (std::endian::native != std::endian::little)
        lo = __builtin_bswap32(lo);
    std::uint64_t window = lo;
    // The second word is touched only when the field crosses into it, so a
    // field at the end of the storage never reads past the last slot.
    if ((offset & 31) + width > 32) {
        std::uint32_t hi;
        std::memcpy(&hi, w + 4, 4);
        if constexpr (std::endian::native != std::endian::little)
            hi = __builtin_bswap32(hi);
        window |= static_cast<std::uint64_t>(hi) << 32;
    }
    window <<= 64 - (offset & 31) - width;
    *value = is_signed
                 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(window) >> (64 - width))
                 : static_cast<std::uint32_t>(window >> (64 - width));
}
// Writes the low width bits of value; wider values are truncated.
void VRDB_bitset(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                 std::uint32_t value);
// Text and byte fields: width/8 bytes at byte offset/8.
void VRDB_bytesget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   void* destination);
void VRDB_bytesput(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   const void* source);
