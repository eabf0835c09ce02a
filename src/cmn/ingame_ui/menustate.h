// What the input needs of the menus themselves: whether the pause menu is up
// and the open state of each side's line-change menu.
#pragma once

#include <cstdint>

bool GMENU_IsMenuActive();
void GMENU_SetMenuActive(bool active);

bool GMENU_IsLineMenuOpen(std::int32_t side);
// Frame task of slot side {side, b, c, slot}: opens the side's line-change
// menu (once: it removes itself).
void GMENU_OpenLineMenu(std::int32_t* request);
void GMENU_CloseLineMenu(std::int32_t side);
