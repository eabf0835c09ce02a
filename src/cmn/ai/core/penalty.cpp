#include "cmn/ai/core/penalty.h"

#include "cmn/ai/airecords.h"

namespace {
PenaltyList s_penalties;
} // namespace

void PenaltyList::Add(std::int32_t team, std::int32_t player, std::int32_t reason,
                      std::int32_t flags) {
    if (count >= kCapacity)
        return;
    bool earlier = false;
    for (int i = 0; i < count; ++i)
        earlier = earlier || (records[i].team == team && records[i].player == player);
    records[count++] = {team, player, reason, flags};
    if (!earlier && (team == 0 || team == 1))
        ++teampenalties[team];
}

void PenaltyList::ReleaseShortestMinor(int) {}

PenaltyList& PENALTY_GetList() {
    return s_penalties;
}

void PENALTY_DecSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    if (c && c->skatersAllowed > 3)
        --c->skatersAllowed;
}
void PENALTY_DecBothSkatersAllowed() {
    PENALTY_DecSkatersAllowed(0);
    PENALTY_DecSkatersAllowed(1);
}
void PENALTY_IncSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    if (c && c->skatersAllowed < 5)
        ++c->skatersAllowed;
}
