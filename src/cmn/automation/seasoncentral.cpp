/*
 * Defines the selected-game index and the two greeting flags, all starting clear.
 */
#include "cmn/automation/seasoncentral.h"

std::int32_t g_SelectedGameIndex = 0;
bool g_JustCreatedLeague = false;
bool g_JustLoadedLeague = false;
