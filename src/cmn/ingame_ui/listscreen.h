// The list screen several pause pages are: the full pause panel (statistics
// band and footer) with a column of buttons and, when asked, a done button
// that returns to the pause menu. Built in three calls; one build at a time.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

// Without a done button back on an item goes to the item handler.
// title and subtitle are MEM texts freed when the screen closes when handed
// over (ownTitle, ownSubtitle); handler gets every item's events.
void GMENU_BeginListScreen(char* title, std::int32_t ownTitle, char* subtitle,
                           std::int32_t ownSubtitle, std::int32_t style, std::int32_t capacity,
                           std::int32_t done, GmenuHandler handler);
// The item's id byte is id; argument goes to data.user.
void GMENU_AddListItem(std::int32_t id, const char* text, std::intptr_t argument,
                       std::int32_t second);
// Links and opens the screen in slot 0; the first item has the focus.
void GMENU_EndListScreen();
// Limits the open screen's item texts to width pixels (squeezed past it).
void GMENU_SetListTextWidth(std::int32_t width);
// What a menu-like list screen (the statistics and settings menus) does
// with an item's event: -1 for the activation it acts on; back plays menu
// sound 21 and returns to the pause menu; nothing while an online menu
// request is pending.
int GMENU_ListMenuEvent(GmenuControl* control, std::int32_t event);
// Closes slot 0 with the pause menu (returning from a page) to open next.
void GMENU_ReturnToPauseMenu();
// Called once when the screen closes, with its argument record.
void GMENU_SetListCloseCallback(GmenuTask callback, const std::int32_t* request);
