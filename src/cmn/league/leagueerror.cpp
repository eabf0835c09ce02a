/*
 * Keeps the text of the last league failure in one static buffer, which LEAGUE_LastError hands out
 * by pointer, so the text changes under a caller at the next failure. LEAGUE_CheckName reports
 * through the same buffer: a refusal replaces the earlier message, a pass leaves it standing.
 */
#include "cmn/league/leagueerror.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
// Room for a message that names a file by its whole path.
char g_error[1024] = "";
} // namespace

void LEAGUE_SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A longer message is cut at 1023 characters and still ends in a zero.
    std::vsnprintf(g_error, sizeof g_error, format, args);
    va_end(args);
}

const char* LEAGUE_LastError() {
    return g_error;
}

void LEAGUE_ClearError() {
    g_error[0] = 0;
}

bool LEAGUE_CheckName(const char* caller, const char* name) {
    if (!name || !*name) {
        LEAGUE_SetError("%s - no league name", caller);
        return false;
    }
    const std::size_t n = std::strlen(name);
    if (n > LEAGUE_MAXNAME) {
        LEAGUE_SetError("%s - league name longer than %zu characters", caller, LEAGUE_MAXNAME);
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and count as
        // control characters.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            LEAGUE_SetError("%s - league name holds a control character", caller);
            return false;
        }
        if (c == '/' || c == '\\' || c == ':') {
            LEAGUE_SetError("%s - league name holds a path separator", caller);
            return false;
        }
    }
    if (std::strstr(name, "..")) {
        LEAGUE_SetError("%s - league name holds \"..\"", caller);
        return false;
    }
    return true;
}
