// Four-character readable identifiers made from names (the model manager finds
// models by them).
#pragma once

#include <cstdint>

// The upper-case name hash (all bits set, then h * 33 + byte with a-z folded),
// with every byte, in memory order, that is zero or not one of
// " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_" replaced
// by that alphabet's character at (byte & 63). A null name gives "____".
std::uint32_t FOURCC_fromname(const char* name);
