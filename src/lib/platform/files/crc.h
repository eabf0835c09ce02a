// The platform's two checksums: the disk cache's and animation code's CRC-32,
// and the table-driven CRC-16 of the disk cache entries.
#pragma once

#include <cstddef>
#include <cstdint>

// Not the common CRC-32: the first four bytes seed the register (big-endian,
// inverted) and no zero bytes are appended, so four bytes hash to their own
// big-endian value. 0 for fewer than four bytes.
std::uint32_t CRC32_compute(const void* data, std::size_t count);
// Reflected polynomial 0xA001, no final inversion.
std::uint16_t CRC16_compute(const void* data, std::size_t count, std::uint16_t initial);
