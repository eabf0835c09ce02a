// The last failure of a league operation, as a text that starts with the
// failing function's name and " - ", and the one check of league names (they
// become part of file names in the user folder).
#pragma once

#include <cstddef>

void LEAGUE_SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empty when nothing failed since the last clear.
const char* LEAGUE_LastError();
void LEAGUE_ClearError();

// Longest league name: the exhibition league keeps it in 64 bytes.
constexpr std::size_t LEAGUE_MAXNAME = 63;
// A name is refused when it is missing or empty, longer than LEAGUE_MAXNAME,
// holds a path separator, a drive colon, "..", or a control character. A
// refused name sets the error "<caller> - ...".
bool LEAGUE_CheckName(const char* caller, const char* name);
