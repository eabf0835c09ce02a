// The in-game menus' part of the match's cues: the line-change windows'
// side events and the manual line-change screens.
#pragma once

#include <cstdint>

class TickCues;

// The in-game menus' reader of each tick's cues.
void GMENU_TakeCues(const TickCues& cues);
// Posts the side's close event into the UI event ring (13 for side 0, 31 for
// side 1) unless its line-change window was still pending; other sides do
// nothing.
void GMENU_PostSideEvent(std::int32_t side, bool pending = false);

// The init step: the in-game menu state cleared (no menu open, no line-change
// screen, no UI event waiting). The toolkit's own is GMInitMENU (toolkit.h).
void UGIMAN_Init();
