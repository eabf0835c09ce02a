// Fields of any width at any bit offset of a little-endian record.
#pragma once

#include <cstdint>

// Reads width bits (1..32) at bit offset; sign-extends when is_signed.
void VRDB_bitget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                 std::uint32_t* value, bool is_signed);
// Writes the low width bits of value; wider values are truncated.
void VRDB_bitset(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                 std::uint32_t value);
// Text and byte fields: width/8 bytes at byte offset/8.
void VRDB_bytesget(const std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   void* destination);
void VRDB_bytesput(std::uint8_t* record, std::uint32_t offset, std::uint32_t width,
                   const void* source);
