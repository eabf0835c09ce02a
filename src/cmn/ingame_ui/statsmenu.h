// The statistics menu of the pause menu: a list screen of the match's
// statistics pages (team comparison, periods, the scoring and penalty
// summaries, each team's skaters, the goalies), and the handlers those pages
// share to return to it. Every page only reads the match.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

constexpr int STATSMENU_ITEMS = 7;

// Deferred call of slot 0.
void STATSMENU_Open(std::int32_t* request);
int STATSMENU_OnItem(GmenuControl* control, std::int32_t event);
// The page each item opens and its request value.
GmenuTask STATSMENU_Page(std::int32_t item, std::int32_t* value);
// A statistics page's done: select and back return to the statistics menu.
int STATS_OnBackToMenu(GmenuControl* control, std::int32_t event);
// The same for back only (the page's rows).
int STATS_OnBack(GmenuControl* control, std::int32_t event);
// Closes slot 0 with the statistics menu as the page that opens next.
void STATS_CloseToMenu();
