// Upper-case name hashes: the front-end engine finds messages, objects and keys by
// them; table key lists and four-character identifiers use the same hash.
#pragma once

#include <cstdint>

// All bits set, then h * 33 + byte for each byte with a-z folded to upper case;
// an absent or empty text gives 0xFFFFFFFF.
std::uint32_t FEHashUpper(const char* text);
