// Per-position match counters: every controller slot (side x 6 + position)
// holds the user-profile record of the person playing there, and the match
// adds to its statistics counters. An event counts for the player's own slot
// and, where it also counts for his side, in all six records of the side, so
// every record carries the position's own count and the side's total.
#pragma once

#include <cstdint>

struct Skater;

// Counter indexes: 4-byte words of the 284-byte profile record.
enum StatsCounter : int {
    STATS_GOAL = 10,
    STATS_SIDE_GOALS = 11,
    STATS_SIDE_ASSISTS = 12,
    STATS_SHOT = 13,
    STATS_SIDE_SHOTS = 14,
    STATS_GOALKIND = 17,
    STATS_SIDE_GOALKIND = 18,
    STATS_SIDE_FACEOFFS = 19,
    STATS_SIDE_FACEOFFS_WON = 20,
    STATS_SIDE_VALUE = 23,
    STATS_PPGOAL = 25,
    STATS_SIDE_PPGOALS = 26,
    STATS_SIDE_PPGOALS_AGAINST = 27,
    STATS_SHGOAL = 28,
    STATS_SIDE_SHGOALS = 29,
    STATS_SIDE_SHGOALS_AGAINST = 30,
    STATS_SIDE_POWERPLAYS = 31,
    STATS_SIDE_SHORTHANDED = 32,
    STATS_SHOT_FACED = 40,
    STATS_SIDE_SHOTS_FACED = 41,
    STATS_SAVE = 42,
    STATS_SIDE_SAVES = 43,
};

// The player's slot 0..11; without one -1 for side 0 (handle below 20) and
// -2 for side 1.
std::int32_t STATS_SlotOf(const Skater* player);

// Places of the team statistics record's 16-bit words (little-endian, in
// the match settings' team statistics).
enum TeamStatWord : int {
    TEAMSTAT_GOALS_FOR = 2,
    TEAMSTAT_GOALS_AGAINST = 4,
    // A word the goal bookkeeping leaves unwritten: the penalty shots awarded
    // to the team.
    TEAMSTAT_PENALTY_SHOTS = 54,
};
std::int32_t STATS_GetTeamWord(int team, int place);
void STATS_AddTeamWord(int team, int place, std::int32_t n);

// The team's penalty shots (the team record's penalty-shots word); the call
// is also reported to the AI trace sink.
void STATS_CountPenaltyShot(int team);

// The scoring team's two statistic words that the goal record carries: its
// record's goals for and goals against.
void STATS_GetTeamWords(int team, std::int16_t* word1, std::int16_t* word2);

// Counter value of a slot's record (tests, the statistics screens).
std::int32_t STATS_Get(int slot, int counter);

// Slot operations take a slot -2..11 (-1 and -2 count for the side only),
// side operations a side 0 or 1. Anything else is ignored.
void STATS_CountGoal(std::int32_t slot);
void STATS_CountSideAssist(int side);
void STATS_CountShot(std::int32_t slot);
void STATS_CountGoalKind(std::int32_t slot);
void STATS_CountSideA(std::int32_t slot); // side of the slot: its centre took a draw
void STATS_CountSideB(std::int32_t slot); // side of the slot: its centre won it
void STATS_AddSideValue(int side, std::int32_t value);
void STATS_CountPowerPlayGoal(std::int32_t slot);
void STATS_CountPowerPlayGoalAgainst(int side);
void STATS_CountShortHandedGoal(std::int32_t slot);
void STATS_CountShortHandedGoalAgainst(int side);
// A side gains a skater advantage (C); the other is short-handed (D).
void STATS_CountSideC(int side);
void STATS_CountSideD(int side);
void STATS_CountShotFaced(std::int32_t slot); // the shot reaction's inline count
void STATS_CountSave(std::int32_t slot);
