// Builds localized string-table members: the 0xFEFEFEFE header with ids and
// offsets, or a bare offsets table, optionally packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strtabwrite {

struct StringEntry {
    std::uint32_t id;
    std::string text; // Windows-1252 bytes
};

// Magic, count, two unused words, ids, offsets, then the zero-terminated texts.
std::vector<std::uint8_t> string_table(const std::vector<StringEntry>& entries);
// Offsets from byte 0, then the texts; no ids.
std::vector<std::uint8_t> bare_string_table(const std::vector<std::string>& texts);
// The bytes packed with the thorough compressor, header included.
std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& bytes);

} // namespace strtabwrite
