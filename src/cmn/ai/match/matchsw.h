// The match switches: a team played short-handed or a player out of the game
// by the situation commands, and the next goal ending the period.
#pragma once

#include <cstdint>

struct MatchSwitches {
    std::uint8_t bytes0[2];
    std::uint8_t shortHanded[2]; // per team
    std::int32_t words[2];
    std::uint8_t byte12;
    std::uint8_t suddenArmed;
    std::uint8_t suddenFired;
    std::uint8_t pad;
};
static_assert(sizeof(MatchSwitches) == 16);

MatchSwitches& MATCHSW_Get();
void MATCHSW_Clear();
// The team's switch is set and the other team's is not.
bool MATCHSW_IsShortHanded(int team);
bool MATCHSW_SuddenEndDue();
void MATCHSW_NoteGoal();
void MATCHSW_SetShortHanded(int team, bool on);
// For the player index 0..19 of the team.
void MATCHSW_SetOutOfGame(int index, int team, bool on);
