// What the input needs of the menus themselves: whether the pause menu is up
// and the open state of each side's line-change menu.
#pragma once

#include <cstdint>

bool GMENU_IsMenuActive();
void GMENU_SetMenuActive(bool active);

bool GMENU_IsLineMenuOpen(std::int32_t side);
// Frame task of slot side {kind, restart-timeout, 0, slot}: opens the side's
// line-change menu (kind 0 or 1 the side's key, 2 or 3 the match flow for
// side kind - 2); once: it removes itself. Built in linemenu.cpp.
void GMENU_OpenLineMenu(std::int32_t* request);
// Closes the side's menu without a choice.
void GMENU_CloseLineMenu(std::int32_t side);
