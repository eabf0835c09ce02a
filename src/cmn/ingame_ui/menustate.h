// What the input needs of the menus themselves: whether the pause menu is up,
// the deferred frame tasks of the two menu slots, and the open state of each
// side's line-change menu.
#pragma once

#include <cstdint>

bool GMENU_IsMenuActive();
void GMENU_SetMenuActive(bool active);

// A frame task (a, b, c, d) runs once from the next menu poll of its slot.
using GmenuFrameTask = void (*)(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
// False when the slot already holds a task.
bool GMENU_AddFrameTask(std::int32_t slot, GmenuFrameTask task, std::int32_t a, std::int32_t b,
                        std::int32_t c, std::int32_t d);
// Runs the slot's waiting task (taken out first, so it may add another).
void GMENU_RunFrameTasks(std::int32_t slot);
void GMENU_ClearFrameTasks();

bool GMENU_IsLineMenuOpen(std::int32_t side);
// Frame task of slot side: opens the side's line-change menu.
void GMENU_OpenLineMenu(std::int32_t side, std::int32_t b, std::int32_t c, std::int32_t d);
void GMENU_CloseLineMenu(std::int32_t side);
