// Game text is Windows-1252; the operating system's edges take UTF-8.
#pragma once

#include <string>

namespace sys {

std::string utf8_from_cp1252(const char* text);

} // namespace sys
