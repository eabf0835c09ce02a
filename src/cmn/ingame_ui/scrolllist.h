// Scrolling lists: a window of `visible` rows over a caller's array of row
// controls. The list ("SCL") holds a container with the rows and two arrows;
// rows outside the window are hidden (GMFLAG_SCROLLHIDDEN) and a row that
// could take the focus remembers it (GMFLAG_SELECTABLE), so showing it again
// restores exactly what the screen made of it.
//
// Two ways to scroll. The key variant moves the window only when the focus
// walks off its top or bottom row; the page variant moves the window with
// every up or down and keeps the focus on the window's first row. In both
// the arrows scroll by one row when activated.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

constexpr std::uint32_t GMKIND_SCROLLLIST = DITEM_Tag("SCL");

// rows: an array from GMENU_AllocControls, owned by the list from here on
// (freed with its tree). The rows keep their own positions inside the
// container; user1 and user2 are the list's width and height, which place
// the arrows.
void GMENU_InitScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                          std::int32_t visible, std::int32_t x, std::int32_t y, std::int32_t user1,
                          std::int32_t user2, GmenuHandler userHandler);
void GMENU_InitKeyScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                             std::int32_t visible, std::int32_t x, std::int32_t y,
                             std::int32_t user1, std::int32_t user2, GmenuHandler userHandler);
void GMENU_InitPageScrollList(GmenuControl* control, GmenuControl* rows, std::int32_t count,
                              std::int32_t visible, std::int32_t x, std::int32_t y,
                              std::int32_t user1, std::int32_t user2, GmenuHandler userHandler);

// Back to the first row, focus index 0.
void GMENU_ResetScrollList(GmenuControl* control);
// count is cut to the rows the list holds and visible to count.
void GMENU_SetScrollCount(GmenuControl* control, std::int32_t count, std::int32_t visible);
// first is clamped to 0..total - visible.
void GMENU_ScrollTo(GmenuControl* control, std::int32_t first);
void GMENU_SetScrollArrows(GmenuControl* control, std::int32_t x, std::int32_t upY,
                           std::int32_t downY);
void GMENU_GetScrollArrows(const GmenuControl* control, std::int32_t* x, std::int32_t* upY,
                           std::int32_t* downY);

// The rows' kind handlers of the two variants.
int GMENU_ListRowHandler(GmenuControl* row, std::int32_t event);
int GMENU_ListScroll(GmenuControl* row, std::int32_t event);
