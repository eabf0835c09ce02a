// What the overlay screens show of the match's set-up and how they set it on
// their objects: player names and numbers, team names and logos, texts from
// the string tables through the bounded formatter. Names are cut to their
// set-up fields; an index outside the teams or their 20 players shows nothing.
#pragma once

#include "lib/platform/text/strformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CTexture;
class FEObject;

constexpr int kOverlayTextSize = 64;
// A name as the set-up stores it: 16 characters and the end. Two fit in a
// text with room to spare.
constexpr int kOverlayNameSize = 17;

bool OVERLAY_ValidPlayer(int team, int player);
// The player's first and last names ("" for an invalid index).
void OVERLAY_FirstName(int team, int player, char* out, std::size_t size);
void OVERLAY_LastName(int team, int player, char* out, std::size_t size);
// Bits 1-7 of the player's flags word; 0 for an invalid index.
int OVERLAY_PlayerNumber(int team, int player);
// "#%i" in English, "%i" in the other languages.
void OVERLAY_NumberText(int number, char* out, std::size_t size);
// The team's long name; "" outside 0..1.
void OVERLAY_TeamName(int team, char* out, std::size_t size);
// The team's logo, overlay art slots 26 and 28; null outside 0..1.
CTexture* OVERLAY_TeamLogo(int team);

void OVERLAY_SetImage(FEObject* object, CTexture* texture);
// Bit 0x10 of the flags hides the object's drawing.
void OVERLAY_SetHidden(FEObject* object, bool hidden);
void OVERLAY_SetText(FEObject* object, const char* text);
// The text of an object from one of the code's own formats (a table's text
// goes through STR_format).
template <class... Args>
void OVERLAY_SetFormatted(FEObject* object, const char* format, Args... args) {
    char text[kOverlayTextSize];
    std::snprintf(text, sizeof text, format, args...);
    OVERLAY_SetText(object, text);
}
// "%d:%02d" of the period length minus the clock seconds.
void OVERLAY_GoalTimeText(std::int32_t clockSeconds, char* out, std::size_t size);
// A string id computed from data, checked: "" outside the table.
const char* OVERLAY_CheckedString(int id);
