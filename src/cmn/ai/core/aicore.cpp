#include "cmn/ai/core/aicore.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/penaltyrecords.h"

void AI_AdvancePenaltyQueue(int team) {
    if (team != 0 && team != 1)
        return;
    PenaltyBook& b = PENALTY_Book();
    for (auto& player : b.slot[team])
        if (player[0].active && player[0].queue == 0) {
            player[0].queue = ++b.stack[team];
            return;
        }
}

bool AI_IsGoalieOutOfPosition(const Skater* goalie) {
    const tGoalie* g = goalie ? CLASS_cast<const tGoalie*>(AIOBJ_Get(goalie->handle)) : nullptr;
    if (!g)
        return false;
    // A person's goalie is out of his net by his own button; the computer's
    // when his AI has left the net to play the puck.
    if (g->controller >= 0 && g->netMode != 0)
        return g->netMode == 1;
    return (g->goalieFlags & GOALIE_OUT_OF_NET) != 0;
}

std::int32_t AI_GetFirstChoice(int team) {
    if (team != 0 && team != 1)
        return -1;
    for (const Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK); s;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK))
        if (!AI_IsGoalie(s))
            return s->handle;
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
