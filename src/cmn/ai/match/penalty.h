// Penalties: the match penalty list.
#pragma once

#include "cmn/ai/penaltyrecords.h"

#include <cstdint>

struct Skater;

void PENALTY_ClearBook();
// The referee's call against the player: appended to the infraction list
// while it has room. Returns the index of the player's earlier entry, else -1
// (also when the list is full and nothing is recorded).
int PENALTY_CallInfraction(const Skater* s, std::int32_t code, std::int32_t severity);
// At the whistle (not while a fight runs): the infraction list becomes
// penalties, players go to the box, the list empties.
void PENALTY_Assess();
// Enters a penalty of the player index 0..19 of the team; a goalie's is
// served by a teammate of the on-ice chain.
void PENALTY_Add(bool isMinor, std::int32_t seconds, int team, int index, bool counts,
                 std::int32_t code);
void PENALTY_AddGoaliePenalty(Skater* goalie, bool isMinor, std::int32_t seconds, bool counts,
                              std::int32_t code);
// The first minor called against the team scored on is cancelled.
void PENALTY_CancelMinor(int scoringTeam);
std::int32_t PENALTY_GetInfractionCount(int team);
void PENALTY_ClearLists();
// The game's play is over (a shoot-out follows): every running and waiting
// penalty ends, both teams are back at full strength, and every player in
// the box or ordered there is let out through the box door.
void PENALTY_EndAll();
// The log: one entry per handle (an update keeps the more severe penalty).
void PENALTY_LogAdd(std::int32_t handle, std::int32_t server, std::int32_t code,
                    std::int32_t severity);
void PENALTY_LogDispatch(int index);
// Every entry as event 72 (five to a record), then the log is empty.
void PENALTY_FlushLog();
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

// The file's state carried from tick to tick (the penalty log), one block for the
// whole-state walk.
struct StateBlock;
StateBlock PENALTY_LogState(int index);
