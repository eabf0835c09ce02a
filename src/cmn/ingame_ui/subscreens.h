// The pages the pause menu's entries open. Until each is built, its least
// form returns to the pause menu, as the page's back would.
#pragma once

#include <cstdint>

// Deferred calls of slot 0 {side, active, result, slot} or {mode, kind,
// value, slot}.
void GMENU_OpenReplayPanel(std::int32_t* request);
void STARS_Open(std::int32_t* request);
void STATSMENU_Open(std::int32_t* request);
void SETTINGS_OpenMenu(std::int32_t* request);
void SETTINGS_OpenPage(std::int32_t* request);
void CONSET_Open(std::int32_t* request);
