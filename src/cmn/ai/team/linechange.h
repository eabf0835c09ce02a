// The team AI's line changes, as far as the match flow reads them. The team
// AI is not built yet: each operation does the least its callers need and
// grows here when it is built.
#pragma once

#include <cstdint>

// The skater available for a line-up word: the player himself while no line
// change can replace him.
std::int32_t LINECHG_GetAvailableSkater(int team, std::int32_t handle);

// The team's four lines of seven handles (-1 empty); no lines are kept yet.
void LINECHG_GetLines(int team, std::int32_t* out28);

// The team's players by off-ice place and position, 22 handles (-1 empty);
// no one is listed yet.
void LINECHG_GetOffIceLists(int team, std::int32_t* out22);

// A line change is under way (the on-ice slots differ from their saved
// copies); none is without the team AI.
bool LINECHG_IsChanging();

struct Skater;
// The other team's dressed goalie; none is dressed without the team AI.
const Skater* LINECHG_GetOpposingGoalie(int side);

// The side is played by a human who changes lines himself; nobody does
// without the team AI's line-change modes.
bool LINECHG_IsManualSide(int side);

class CAIObject;
// Energy (0..4096 in each player's record): drained per tick from an actor on
// the ice, recovered per tick on the bench.
void LINECHG_DrainEnergy(CAIObject* actor);
void LINECHG_RecoverEnergy();
void LINECHG_RestoreAllEnergy();
// Percent chance that a resting player recovers nothing more this tick, by
// his ice time: 0, 10, 20 or 30.
std::int32_t LINECHG_GetFatigueChance(const Skater* player);
// Advances the player's tick phase (1, 2, 3, 0) and ice time.
void LINECHG_AdvanceTickPhase(Skater* player);
