// Writes an animation tree as the game reads it: node count and nine-word
// nodes, link count and two-word links, record count and eight-word records,
// all little-endian 32-bit words.
#pragma once

#include "bytewrite/bytewrite.h"

#include <array>
#include <cstdint>
#include <vector>

namespace animtreewrite {

struct Tree {
    std::vector<std::array<std::int32_t, 9>> nodes;
    std::vector<std::array<std::int32_t, 2>> links;
    std::vector<std::array<std::int32_t, 8>> records;
};

bytewrite::Bytes Write(const Tree& tree);

} // namespace animtreewrite
