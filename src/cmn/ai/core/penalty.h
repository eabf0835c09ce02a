// Penalties: the match penalty list.
#pragma once

#include <cstdint>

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
    // After a power-play goal the short-handed team's shortest minor ends;
    // the records keep no time yet, so none is released.
    void ReleaseShortestMinor(int team);
};
PenaltyList& PENALTY_GetList();

// The number of skaters the team may dress (the coach's), never below 3.
void PENALTY_DecSkatersAllowed(int team);
void PENALTY_DecBothSkatersAllowed();
// Up to 5.
void PENALTY_IncSkatersAllowed(int team);
