// Game text is Windows-1252; the operating system's edges take UTF-8.
#pragma once

#include <string>

namespace sys {

std::string utf8_from_cp1252(const char* text);
// The automation strings' form. The code page's five holes keep their byte
// value, as the system's conversion does.
std::u16string utf16_from_cp1252(const char* text);
// Back from UTF-16 (length characters): what the code page cannot hold
// becomes '?', and a zero character ends the text.
std::string cp1252_from_utf16(const char16_t* text, std::size_t length);

} // namespace sys
