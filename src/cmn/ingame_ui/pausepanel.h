// The panel every pause page sits on: the pause background's mode and
// titles, the statistics band (the teams' match statistics, or the
// shoot-out's rounds), and the hint box with a game tip; the framed boxes
// the pages draw; the clock title that names where the match stands.
//
// The panel's texts built here (the statistics' numbers, the shoot-out's
// marks) belong to their draw items and go when the page's slot is freed.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstdint>

// Called with 1 once the pause background has appeared.
using GmenuPanelShown = void (*)(std::int32_t);

constexpr int GMENU_PANELCHILDREN = 8;
constexpr int GMENU_PANELSTATS = 3;
constexpr int GMENU_PANELHINT = 7;
constexpr int GMENU_TIPS = 36;

// The form every page uses: position, size and style are the caller's own
// (pages draw their boxes inside the 550 x 400 sprite at 30, 35).
void GMENU_InitPanel(GmenuControl* root, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, const char* title, const char* subtitle,
                     std::int32_t style, std::int32_t noStats, std::int32_t noFooter);
// root: one control, which gets the panel's 8 children. shown, when given,
// is told when the background has appeared; without a background it is not
// called (the caller decides).
void GMENU_BuildPanel(GmenuControl* root, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, const char* title, const char* subtitle,
                      std::int32_t style, std::int32_t noStats, std::int32_t noFooter,
                      std::int32_t hint, GmenuPanelShown shown, float pulse);

// Boxes: a frame of the overlay art's four corners and stretched edge.
void GMENU_InitFrame(DrawItem* items, std::int32_t width, std::int32_t height);
void GMENU_InitFramedBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height);
void GMENU_InitFilledBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, std::uint32_t colour);
void GMENU_InitShadedBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height);
void GMENU_InitTitleBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int32_t band);
// icon: the side's icon, art entry 28 when set, else 26.
void GMENU_InitNoticeBox(GmenuControl* control, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, const char* text, std::int32_t icon);

// Three texts: label in the middle, the visitors' value left, the home
// team's right. The values are owned (MEM blocks the row frees).
void GMENU_InitComparisonRow(GmenuControl* control, std::int32_t x, std::int32_t y,
                             const char* label, char* left, char* right);
void GMENU_StatsArea(GmenuControl* control, std::int32_t x, std::int32_t y);
void GMENU_TeamStatsPage(GmenuControl* control);
void GMENU_ShootoutPage(GmenuControl* control);
void GMENU_HintBox(GmenuControl* control);
// Online the footer holds the chat window (ingamechat.h) in the panel's
// children 4, 5 and 6.
void GMENU_ChatArea(GmenuControl* children);

// A new MEM text: a copy of text, or where the match stands (replay view,
// shoot-out, decided, the period's start or end, or the clock and period).
char* GMUTIL_title(const char* text);

// The tip table's text ids and the four lines' limits.
extern const std::int32_t GMUTIL_Tips[GMENU_TIPS];
extern const std::int32_t GMUTIL_TipLineLimits[4];
// Picks a tip with the presentation's generator and wraps it into the lines.
void GMUTIL_PickTip();
// Wraps text into the four hint lines (the rest of a long text is dropped).
void GMUTIL_WrapTip(const char* text);
void GMUTIL_ResetHints();
void GMUTIL_RefreshHint();
const char* GMUTIL_HintLine(int line);
// The presentation's generator as a value in [0, 1).
double RandomUnit();
