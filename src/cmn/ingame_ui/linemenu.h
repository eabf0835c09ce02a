// The line-change menu: a small list of a side's lines with their energy
// over the running match, in the side's menu slot (0 home, 1 away), so both
// sides may have one open at once. The choice never changes the match
// directly: it leaves as a line command (2..6) through the controller
// queue, which applies it on the same tick everywhere and closes the menu
// of that side. Opened by the line-change key (kinds 0 and 1, closed by a
// timeout once the keys stop) or by the match flow at a change window
// (kinds 2 and 3, closed when the window ends).
#pragma once

#include "cmn/ingame_ui/menustate.h"
#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

struct GmenuControl;

// The match flow's change window of a side with a person at it.
void GMENU_OpenLineMenuAuto(std::int32_t side);
// Frame task {side, ...}: closes the side's menu with its selected row.
void GMENU_ApplyLineMenu(std::int32_t* request);
// Frame task {side, ...}: the close event once the keys have rested.
void GMENU_LineMenuTimeout(std::int32_t* request);
// Close without a choice (the queue applied a line command of the side).
void GMENU_CloseHomeLineMenu();
void GMENU_CloseAwayLineMenu();
void GMENU_CloseLineMenus();
// A new match: both menus forgotten (the toolkit's slots and the 2D layer's
// sprites start afresh with it).
void GMENU_ResetLineMenus();
// The overlay manager shows a top-left overlay: the away menu steps aside.
void GMENU_NudgeAwayLineMenu();

void GMENU_BuildLineMenuRow(GmenuControl* row, std::int32_t side, std::int32_t index,
                            std::int32_t energy);
int GMENU_LineMenuHandler(GmenuControl* control, std::int32_t event);
void GMENU_LineMenuSound(GmenuControl* control, std::int32_t event);

// What the open menu of a side shows (rows 0 when closed).
struct LineMenuInfo {
    std::int32_t rows = 0;
    std::int32_t selected = -1; // the focused row
    std::int32_t initial = -1;  // the row selected when it opened
    std::int32_t title = 0;     // text id
    bool pending = false;       // opened by the match flow, waiting for a choice
};
LineMenuInfo GMENU_LineMenuInfo(std::int32_t side);
