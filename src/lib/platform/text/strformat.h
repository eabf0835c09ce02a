// A bounded formatter for formats that come from data (the localized string
// tables): only the arguments the caller supplies are used, each by the
// conversion its kind allows (%d %i %u %x %X %c for numbers, %s for texts,
// with flags, width and precision); any other conversion, or one with no
// argument left, is printed as the text it is. The result is always
// terminated and cut at the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct StrArg {
    enum Kind : std::uint8_t { Number, Text } kind;
    std::int64_t number;
    const char* text; // null prints as ""
};

inline StrArg STR_number(std::int64_t n) {
    return {StrArg::Number, n, nullptr};
}
inline StrArg STR_text(const char* s) {
    return {StrArg::Text, 0, s};
}

// Writes into out (size bytes with the terminator); returns the characters
// written. A null format writes "".
std::size_t STR_format(char* out, std::size_t size, const char* format, const StrArg* args,
                       std::size_t count);
