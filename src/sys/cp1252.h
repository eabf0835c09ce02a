// Game text is Windows-1252; the operating system's edges take UTF-8.
#pragma once

#include <string>

namespace sys {

std::string utf8_from_cp1252(const char* text);
// The automation strings' form. The code page's five holes keep their byte
// value, as the system's conversion does.
std::u16string utf16_from_cp1252(const char* text);

} // namespace sys
