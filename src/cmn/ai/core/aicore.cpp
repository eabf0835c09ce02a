#include "cmn/ai/core/aicore.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/matchstate.h"

void AI_AdvancePenaltyQueue(int) {}

bool AI_IsGoalieOutOfPosition(const Skater*) {
    return false;
}

std::int32_t AI_GetFirstChoice(int) {
    return -1;
}

bool AI_IsCentre(std::int32_t handle) {
    const Skater* s =
        handle >= 0 && handle < 2 * AI_SKATERS_PER_TEAM ? SKATER_Get(handle) : nullptr;
    return s && s->status == 2 && s->role && s->role->position == 4;
}

std::int32_t AI_GetPositionRole(int team, int role) {
    const TeamLineup* l = TEAMLINEUP_Get(team);
    const Skater* s = l && role >= 1 && role <= 5 ? l->slot[role] : nullptr;
    return s ? s->handle : -1;
}

std::int32_t AI_GetShootoutSkater() {
    // The attempt's set-up took the shooter from the order slot (or his
    // stand-in) and remembered him.
    return GAME_IsShootout() ? GAME_GetShooter() : -1;
}
