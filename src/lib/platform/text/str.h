// Text conversion: game text is single-byte Windows-1252; the front-end engine
// and the automation strings use UTF-16.
#pragma once

#include <cstddef>

// Converts text into at most size - 1 UTF-16 units and a terminating zero.
// Returns the units written (without the zero); nothing is written when size
// is 0.
std::size_t STR_towide(char16_t* out, std::size_t size, const char* text);

// A text used as a format with names: each "%s" takes the next of the count
// names given (an empty text once they run out), "%%" is one "%", and every
// other "%" is copied as it stands, so a text from outside cannot make the
// formatter read what it was not given. The result is cut to size - 1
// characters and a zero; returns its length. Nothing is written when size
// is 0.
std::size_t STR_formatnames(char* out, std::size_t size, const char* format,
                            const char* const* names, std::size_t count);
