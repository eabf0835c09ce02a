// Season central's program-wide values. Least form: the league game the
// season page chose last, which names an online league game's login.
#pragma once

#include <cstdint>

// The schedule index of the chosen game; 0 before any choice.
extern std::int32_t g_SelectedGameIndex;
