// The frame the team pages (team options, lines, strategy) share: their
// controls in menu slot 0 over the pause panel's 550 x 400 sprite at (30,
// 35), a close that stops the sprite, and an end that frees the slot, asks
// for the slot's deferred call (the page to show next) and then runs the
// page's own close work, such as posting its changes. Without a sprite (no
// free 2D slot, a run that does not draw) the end runs at once.
#pragma once

#include "cmn/ingame_ui/toolkit.h"

#include <cstddef>
#include <cstdint>

// How a team page opens, as the slot's deferred call carries it: three
// 32-bit words.
struct GMLINE_Params {
    std::int32_t team;    // 0 home, 1 away
    std::int32_t mayEdit; // 0: the page only shows
    std::int32_t post;    // non-zero: changes are posted when the page closes
};
static_assert(sizeof(GMLINE_Params) == 12);

// The page's work once its slot is freed (end code 1).
using GmpageClosed = void (*)();

// The three controls of a page (panel, done button, the rows' holder) and
// its rows as the holder's children at (x, y); null without memory.
GmenuControl* GMPAGE_Alloc(std::int32_t rows, std::int32_t x, std::int32_t y);

// Opens count controls (the first the panel) in slot 0 with the focus on
// focus. sound: the close plays menu sound 21.
void GMPAGE_Open(GmenuControl* controls, std::int32_t count, GmenuControl* focus,
                 GmpageClosed closed, bool sound);
// Marks slot 0 for closing and leaves the deferred call that opens next.
void GMPAGE_CloseTo(GmenuTask next, std::int32_t a, std::int32_t b, std::int32_t c);
// The sprite's end callback (R2D): its stop ends the page.
int GMPAGE_OnSprite(int op, int sprite, std::intptr_t);
// The team's full name, or "%s (%s)" of it and text 739 when view-only.
void GMPAGE_Subtitle(std::int32_t team, bool mayEdit, char* out, std::size_t size);

// What the team pages show and send. A change is posted as a controller
// command and the match applies it on its next tick, but the match stands
// still while the pages are up: a page opened after another posted must show
// (and build its own change on) the posted values, or a line change sent
// after a goalie swap would undo the swap. So each read gives the last value
// posted while the simulation time has not moved, else the live one.
constexpr int GMPAGE_LINETABLE = 65;
// The side's line table (line slots 0..63, the goalies at 52 and 53, byte 64).
void GMPAGE_LineTable(std::int32_t side, std::uint8_t (&table)[GMPAGE_LINETABLE]);
std::uint32_t GMPAGE_SetupWord(std::int32_t side);    // the side's settings word
std::uint32_t GMPAGE_StrategyWord(std::int32_t side); // the side's strategy word
// Post command 22, 21 or 19 for the side when the value differs from what
// the read above gives; 1 when posted.
std::int32_t GMPAGE_PostLineTable(std::int32_t side, const std::uint8_t (&table)[GMPAGE_LINETABLE]);
std::int32_t GMPAGE_PostSetupWord(std::int32_t side, std::uint32_t word);
std::int32_t GMPAGE_PostStrategyWord(std::int32_t side, std::uint32_t word);
// Forgets what was posted (a new match).
void GMPAGE_ResetPending();
