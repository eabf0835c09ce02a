// Four-character table and field names as statement texts write them: the
// first character is the most significant byte of the engine's code.
#pragma once

#include <cstdint>

constexpr std::uint32_t DB_name(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The master database and the temporary database of one merge.
constexpr std::uint32_t DB_MASTERKEY = 0x00444201u;
constexpr std::uint32_t DB_AUXKEY = 255;
