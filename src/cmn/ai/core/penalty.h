// Penalties: the match penalty list.
#pragma once

#include <cstdint>

struct Skater;

// The match penalty list: at most 10 records.
struct PenaltyRecord {
    std::int32_t team;
    std::int32_t player; // index in the team, 0..19
    std::int32_t reason;
    std::int32_t flags;
};
struct PenaltyList {
    static constexpr int kCapacity = 10;
    PenaltyRecord records[kCapacity] = {};
    std::int32_t count = 0;
    std::int32_t teampenalties[2] = {0, 0}; // penalised players per team
    // Does nothing when full; counts the player's team only for his first record.
    void Add(std::int32_t team, std::int32_t player, std::int32_t reason, std::int32_t flags);
};
PenaltyList& PENALTY_GetList();

// A team's player's penalty slot; only slot 0 runs, later slots wait.
struct PenaltySlot {
    std::uint8_t minor;  // 1 for a minor
    std::uint8_t counts; // 1 when it makes the team short-handed
    std::uint8_t active;
    std::uint8_t queue; // 0 running, else the place in the team's waiting stack
    std::int32_t secondsLeft;
};
static_assert(sizeof(PenaltySlot) == 8);

// The timed part of the penalties, kept in the match state.
struct PenaltyBook {
    PenaltySlot slot[2][20][4];
    std::uint8_t stack[2];       // waiting penalties per team
    std::uint8_t released[2];    // minors released in the current assessment
    std::uint8_t allowedCopy[2]; // skaters allowed at the start of a tick
    std::uint8_t firstReleased;  // handle + 1 of the tick's first released player
    std::uint8_t pad;
};
static_assert(sizeof(PenaltyBook) == 1288);

PenaltyBook& PENALTY_Book();
void PENALTY_ClearBook();
// Enters a penalty of the player index 0..19 of the team. A goalie's penalty
// is not timed here.
void PENALTY_Add(bool isMinor, std::int32_t seconds, int team, int index, bool counts,
                 std::int32_t code);
// Once per clock second of live play (not in a shoot-out).
void PENALTY_Tick();
// After a goal: when the scoring team was the stronger (and the setting lets
// a power-play goal end a minor), the short-handed team's running counting
// minor with the fewest seconds left ends.
void PENALTY_PowerPlayGoal(int scoringTeam);
// The player is let out through the box door later (servesPenalty 255).
void PENALTY_MarkServerReleased(Skater* s);
// Seconds until even strength; 0 at even strength or while the short-handed
// team is switched short-handed.
std::int32_t AI_GetPowerPlayTimeLeft();
std::int32_t AI_CountInPenaltyBox(int team);
bool PENALTY_HasEnoughPlayers(int team);

// The number of skaters the team may dress (the coach's), never below 3.
void PENALTY_DecSkatersAllowed(int team);
void PENALTY_DecBothSkatersAllowed();
// Up to 5.
void PENALTY_IncSkatersAllowed(int team);
