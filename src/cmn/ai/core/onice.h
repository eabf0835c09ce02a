// The on-ice table: who the line-change, penalty and set-up code want on the
// ice (pending) and who the AI acts on (current), and the per-tick list of
// dressed players built from it.
#pragma once

#include <cstdint>

struct Skater;
class CAIObject;

constexpr int ONICE_ENTRIES = 13; // 0-5 team 0, 6-11 team 1, 12 shared
constexpr std::uint8_t ONICE_NO_CODE = 255;

// The tables are the match state's actor block (snapshots carry them and
// check the handles): entries hold player handles, -1 when empty.
struct OnIceTables {
    std::int32_t pending[ONICE_ENTRIES];
    std::int32_t current[ONICE_ENTRIES];
    std::uint8_t pendingCode[ONICE_ENTRIES];
    std::uint8_t currentCode[ONICE_ENTRIES];
    std::uint8_t pad[2];
    std::uint32_t registration; // the block's run-time registration, not the table's
};
static_assert(sizeof(OnIceTables) == 136);
// The flags, kept in the AI bookkeeping area.
struct OnIceFlags {
    std::uint8_t changed; // apply the table at the next think
    std::uint8_t pad[3];
    std::uint32_t dirty; // rebuild the line-up slots from the pending table
};

OnIceTables& AI_OnIce();
OnIceFlags& AI_OnIceFlags();
void AI_ClearOnIceTables(); // both tables and codes empty, flags clear; the registration kept

Skater* AI_GetPendingEntry(int slot);
Skater* AI_GetCurrentEntry(int slot);

void AI_SetOnIcePlayer(int slot, Skater* s, int code);
void AI_RemoveFromOnIceTable(Skater* s);
bool AI_IsPending(const Skater* s);
bool AI_IsOnIce(const Skater* s);
void AI_OrderOutOfGame(Skater* s);
void AI_OrderToPenaltyBox(Skater* s);
void AI_TakeOffIce(Skater* s);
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

// The per-tick list: dressed players (status 2), team 1 first.
struct AIActorList {
    std::int32_t count = 0;
    Skater* skaters[14] = {};
    CAIObject* actors[14] = {};
};
// Empties the per-tick list (before its actors are destroyed).
void AI_ClearActorList();
const AIActorList& AI_GetActorList();
// The list itself, for the whole-state walk.
AIActorList* AI_ActorListState();

// The rush leader (the strategy positions are in stratpos.h).
Skater* STRAT_GetRushLeader();
void STRAT_ClearRushLeader();
void STRAT_SetRushLeader(Skater* s);
