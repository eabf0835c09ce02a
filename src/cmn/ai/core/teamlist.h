// Team order lists.
#pragma once

#include <cstdint>

// List 1 of a team's order lists: the team's players on the ice, nearest to
// the puck first, with their distances (quarter inches).
struct TeamOrderList {
    static constexpr int kSlots = 7;
    std::int32_t count = 0;
    std::int32_t handle[kSlots] = {};
    float puckdist[kSlots] = {};
};
TeamOrderList& TEAMLIST_PuckList(int team); // team 0 or 1
void TEAMLIST_Clear();                      // both teams' lists empty
