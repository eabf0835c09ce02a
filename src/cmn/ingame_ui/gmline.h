// The lines page: one side's line-ups, 18 line kinds (four lines of three,
// three pairs, the special units and the shoot-out order) over the 64 slot
// bytes of its 65-byte line table. It edits a private copy; when it closes a
// changed copy goes to the match as controller command 22, so that online
// both machines change lines on the same tick. The screen browses the line
// of one kind; activating a slot picks a replacement from the roster.
#pragma once

#include "cmn/ingame_ui/gmpage.h"

#include <cstdint>

struct GamePlayerRecord;

constexpr int GMLINE_KINDS = 18;
constexpr int GMLINE_RATINGS = 16;
constexpr int GMLINE_LINEROWS = 5;
constexpr int GMLINE_ROSTERROWS = 18;
constexpr std::uint8_t GMLINE_NOPLAYER = 255;

// A row of either list.
struct GMLINE_Row {
    char position[8];
    char jersey[4];
    char rating[4];
    char name[22];
    std::uint8_t player; // 0..19, GMLINE_NOPLAYER none
    std::uint8_t slot;   // line rows: the slot byte shown
};

// The line kind of slot byte j (0..63); 255 for the goalies' slots 52, 53
// and anything outside.
std::int32_t GMLINE_SlotKind(std::int32_t slot);
// The text id labelling slot j in the line list (0 outside).
std::int32_t GMLINE_SlotLabel(std::int32_t slot);
// Rating kind 0..15 of a player: a 6-bit field plus 50; 50 for other kinds.
std::int32_t GMLINE_Rating(const GamePlayerRecord& player, std::int32_t kind);
// The first slot byte of the kind holding player, -1 none.
std::int32_t GMLINE_FindPlayerInLine(const std::uint8_t* table, std::int32_t kind,
                                     std::int32_t player);
// Puts player into slot; a player already in another slot of the same kind
// trades places with the slot's old player. False for a bad slot or player.
bool GMLINE_Swap(std::uint8_t* table, std::int32_t slot, std::int32_t player);
// Kind 17 (the shoot-out order) cannot change while the shoot-out is played.
bool GMLINE_KindLocked(std::int32_t kind);

// Deferred call of slot 0 {team, may edit, post on close, slot}; returns
// the same way as the other pages.
void GMLINE_Open(std::int32_t* request);
// The end of the panel's sprite (end code 1): posts a changed table.
void GMLINE_OnClose(std::int32_t code);

// The open page, for who looks at it: the working table, the current kind,
// the mode (0 browse, 1 pick) and the rows as shown.
const std::uint8_t* GMLINE_Working();
std::int32_t GMLINE_CurrentKind();
std::int32_t GMLINE_PickMode();
const GMLINE_Row* GMLINE_LineRows();
const GMLINE_Row* GMLINE_RosterRows(std::int32_t* count);
// The legend's colour of label i (0..17).
std::uint32_t GMLINE_LegendColour(std::int32_t label);
