// The popup dialog the pause pages ask their yes/no questions with: a
// shaded, framed box centred over a rectangle, a title and a column of
// buttons, pushed as a level of slot 0 over the page. Built in three calls;
// one build at a time.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

constexpr std::int32_t GMENU_POPUPWIDTH = 280;

// handler gets (item, event) for every event but back, which closes the
// popup without an answer. The item's id byte is its id; its argument is in
// data.user.
void GMENU_BeginPopup(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      const char* title, std::int32_t titleWidth, std::int32_t capacity,
                      GmenuHandler handler);
void GMENU_AddPopupItem(std::int32_t id, const char* text, std::intptr_t argument,
                        std::int32_t isDefault);
// Places the popup and pushes it; the level's first control, or null when
// nothing was begun or the level was refused.
GmenuControl* GMENU_EndPopup();
// Pops the popup's level at the next frame-task pass of slot 0.
void GMENU_ClosePopup();

// The built popup's place and size (tests and the pages that draw beside it).
struct GmenuPopupBox {
    std::int32_t x, y, width, height;
};
GmenuPopupBox GMENU_LastPopupBox();
