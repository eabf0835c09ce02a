// Season central's program-wide values: the league game the
// season page chose last, which names an online league game's login, and the
// flags of a league just created or (a franchise) just loaded, which season
// central turns into its greeting once.
#pragma once

#include <cstdint>

// The schedule index of the chosen game; 0 before any choice.
extern std::int32_t g_SelectedGameIndex;
// Raised by league creation and by the league server's load; cleared by
// season central when it greets.
extern bool g_JustCreatedLeague;
extern bool g_JustLoadedLeague;

class CZRVSchedManager;
// The manager that entered season central first; league events act on it.
extern CZRVSchedManager* g_CentralManager;
