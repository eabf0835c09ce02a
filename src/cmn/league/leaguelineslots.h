// Where a roster row keeps a player's places in the 19 kinds of lines: one
// byte per kind and slot among the 64 line-slot bytes of the row (set when the
// player holds that place). The league tables, the match set-up of a league
// game and the rosters of the league logic read the bytes alike.
#pragma once

constexpr int ROSTER_LINEKINDS = 19;
constexpr int ROSTER_MAXSLOTS = 5;
// Slots per line kind: scoring lines 0-3, defence pairs 4-6, five-man power
// play 7-8, four-man power play 9-10, four-man penalty kill 11-12, three-man
// penalty kill 13-14, extra attackers 15, goalies 16, shoot-out 17, hero 18.
extern const int ROSTER_slotcount[ROSTER_LINEKINDS];
enum RosterLineKind : int {
    ROSTER_LINE_SCORING1 = 0,
    ROSTER_LINE_DEFENCE1 = 4,
    ROSTER_LINE_PP5 = 7,
    ROSTER_LINE_PP4 = 9,
    ROSTER_LINE_PK4 = 11,
    ROSTER_LINE_PK3 = 13,
    ROSTER_LINE_EXTRA = 15,
    ROSTER_LINE_GOALIES = 16,
    ROSTER_LINE_SHOOTOUT = 17,
    ROSTER_LINE_HERO = 18,
};
// The byte of a player's 64 slot bytes that holds a kind's slot; -1 when the
// kind or slot does not exist.
int ROSTER_SlotByte(int kind, int slot);
