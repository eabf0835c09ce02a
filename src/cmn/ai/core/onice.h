// The on-ice table: who the line-change, penalty and set-up code want on the
// ice (pending) and who the AI acts on (current), and the per-tick list of
// dressed players built from it.
#pragma once

#include "cmn/ai/onicetables.h"

#include <cstdint>

struct Skater;
class CAIObject;

Skater* AI_GetPendingEntry(int slot);
Skater* AI_GetCurrentEntry(int slot);

void AI_SetOnIcePlayer(int slot, Skater* s, int code);
void AI_RemoveFromOnIceTable(Skater* s);
bool AI_IsPending(const Skater* s);
bool AI_IsOnIce(const Skater* s);
void AI_OrderOutOfGame(Skater* s);
void AI_OrderToPenaltyBox(Skater* s);
void AI_TakeOffIce(Skater* s);
// Empties the current entries that hold him (the pending player then enters).
void AI_ClearCurrentEntries(Skater* s);
void AI_SetAssignmentPending(Skater* s);
// Back from the box into the first free pending entry of his team's six.
void AI_ReturnFromBox(Skater* s);
// Players marked to serve (255) leave the box through its door.
void AI_ReleaseServingPlayers();
// The pending player where the team's goalie-slot player stands now; null
// when the same or not in the table.
Skater* AI_GetPendingReplacement(int team);
bool AI_OnIceTablesEqual();
std::int32_t AI_FindPendingByPosition(int team, int code);
void AI_RefreshLineupSlots();
bool AI_IsAvailableForRole(const Skater* s);
void AI_SyncOnIceTable();
void AI_ApplyOnIceTable();

// The rush leader (the strategy positions are in stratpos.h).
Skater* STRAT_GetRushLeader();
void STRAT_ClearRushLeader();
void STRAT_SetRushLeader(Skater* s);
