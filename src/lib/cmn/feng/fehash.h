// Name hashes of the front-end engine: messages, objects and keys are found by them.
#pragma once

#include <cstdint>

// All bits set, then h * 33 + byte for each byte with a-z folded to upper case;
// an absent or empty text gives 0xFFFFFFFF.
std::uint32_t FEHashUpper(const char* text);
