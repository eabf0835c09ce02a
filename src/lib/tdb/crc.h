// CRC-32 of table-database files: polynomial 0x04C11DB7 most significant bit
// first, register started at all ones, no reflection and no final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t VRDB_CRCSTART = 0xFFFFFFFFu;

// Builds the 256-entry table (also done by the first VRDB_crc).
void VRDB_crcinit();
// Runs the register over n bytes and returns it.
std::uint32_t VRDB_crc(std::uint32_t reg, const void* data, std::size_t n);
