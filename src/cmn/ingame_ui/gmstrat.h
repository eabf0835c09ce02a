// The team strategy page: one team's coaching strategy as nine choices, each
// a 3-bit field of the team's 32-bit strategy word. The page edits a copy
// and, when it closes, posts the copy as controller command 19 when it
// differs from the live word, so every machine gives the coach the new
// strategy on the same tick; the other bits ride along unchanged.
#pragma once

#include "cmn/ingame_ui/gmpage.h"

#include <cstdint>

constexpr int GMSTRAT_CHOICES = 9;

// The choice with id byte 1..6 or 8..10 (the list's rows; 0 and 7 are the
// headings): its field's lowest bit and its option count; false for others.
bool GMSTRAT_Field(std::int32_t id, std::int32_t* lo, std::int32_t* count);
std::int32_t GMSTRAT_GetChoice(std::uint32_t word, std::int32_t id);
// Replaces the field's bits by value (clamped to its options).
void GMSTRAT_SetChoice(std::uint32_t* word, std::int32_t id, std::int32_t value);
// Posts command 19 for the team when word differs from its live word;
// returns 1 when posted.
std::int32_t GMSTRAT_PostChanges(std::int32_t team, std::uint32_t word);

// Deferred call of slot 0 {team, may edit, post on close, slot}.
void GMSTRAT_Open(std::int32_t* request);
int GMSTRAT_OnChoice(GmenuControl* control, std::int32_t event);
// The working word of the open page.
std::uint32_t GMSTRAT_Working();
