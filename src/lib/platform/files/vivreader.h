// The directory reader: keeps only the sorted directory of one archive and
// reads members from the file on demand (for archives that are not mapped).
#pragma once

#include <cstdint>

constexpr int VIVREADER_NAMELENGTH = 32;

bool VIVREADER_open(const char* path);
void VIVREADER_close();
// Offset of the member in the archive, 0 when absent.
std::uint32_t VIVREADER_offset(const char* name);
// The member's bytes, unpacked when packed; size (when given) receives their
// length. Null when absent or unreadable.
void* VIVREADER_load(const char* name, std::uint32_t allocflags, std::uint32_t* size = nullptr);
