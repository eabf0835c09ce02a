// Text conversion: game text is single-byte Windows-1252; the front-end engine
// and the automation strings use UTF-16.
#pragma once

#include <cstddef>

// Converts text into at most size - 1 UTF-16 units and a terminating zero.
// Returns the units written (without the zero); nothing is written when size
// is 0.
std::size_t STR_towide(char16_t* out, std::size_t size, const char* text);
