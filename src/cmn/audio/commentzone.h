// Where and in what situation something happened, as the small bit words
// that the play-by-play lines take as arguments: the rink zones of a point,
// the team the commentary speaks for, what a face-off means late in a game
// and a player's run of three. The bit values are the line bank's contract.
#pragma once

#include <cstdint>

// The zones that take part in the classification: 0 the strip along the
// positive-x boards, 1 centre ice, 3 the bands about the blue lines, 4 the
// slot and 6 the high slot at negative z, 9 the corners. Other numbers are
// no zone.
constexpr int ZONE_COUNT = 10;

// The zone table from the rink's width (the match's rink set-up); until it
// runs, ZONE_GetFlags answers its base word.
void ZONE_Setup();
void ZONE_Reset(); // not ready again (tests)
// 1 when the point (quarter inches) lies in the zone or one of its mirror
// images; a point on an edge is inside.
int ZONE_Contains(int zone, float x, float z);
// The zone word of a point for side 0 (attacking negative z) or side 1.
std::uint32_t ZONE_GetFlags(int side, float x, float z);

// The team the commentary speaks for: the side with the people when one
// side has them, else a presentation draw. Both outputs start at -1.
int PBP_PickFocusTeam(int* focus, int* other);
// The same choice, storing the focus team's speech id: for focus 0 in a
// (else b), for focus 1 in a (else c); after a draw r, in b (r 0) or c.
int PBP_PickFocusTeamIds(std::int32_t* a, std::int32_t* b, std::int32_t* c);
// The face-off situation bits of team against other: the end of the spot
// as seen from team, the late-game score (third period, 11..59 seconds)
// and the draw share bits 4 and 8.
std::int32_t PBP_GetFaceoffCode(int team, int other);
// 1 when the newest three scoring entries of the match log are the handle's.
int PBP_IsThreeInRow(std::int32_t handle);
// 0 unless the player's match goals are 3; then 2 for three in a row, else 1.
struct GoalRecord;
std::int32_t PBP_GetTripleCode(const GoalRecord& goal);
