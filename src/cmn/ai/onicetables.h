// The on-ice tables as the match state keeps them, and the per-tick list of
// dressed players built from them. The match-state reset empties both; the
// actors' floor (core/onice.h) fills them.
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
