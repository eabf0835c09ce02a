#include "cmn/ai/aiplayer.h"

#include "cmn/ai/airecords.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"

namespace {
CAIObject s_actors[AI_SKATER_HANDLES];
TeamOrderList s_pucklists[2];
const PlayerAIHooks s_nohooks = {};
const PlayerAIHooks* s_hooks = &s_nohooks;
} // namespace

std::int32_t g_TeamAIStrategyCode = 0;

void CShootMachine::Step() {
    // An Enter may ask for a further change; it is taken before the update.
    while (next) {
        if (current)
            current->Exit(*this);
        current = next;
        next = nullptr;
        current->Enter(*this);
    }
    if (current)
        current->Update(*this);
}

void BehaviourQueue::Push(std::int32_t state) {
    if (count < kCapacity)
        states[count++] = state;
}

std::int32_t CAIObject::GetOctantTo(const CAIObject* actor, const float point[3]) {
    const Skater* s = SKATER_Get(actor->handle);
    const float dx = point[0] - s->position[0];
    const float dz = point[2] - s->position[2];
    const float rel = CAngle::Normalize(MATH_atan2(dx, dz) - actor->facing);
    const std::int32_t octant =
        static_cast<std::int32_t>(CAngle::Normalize(rel + kAnglePi / 8) / (kAnglePi / 4)) % 8;
    return s->shootingside ? (8 - octant) % 8 : octant;
}

CAIObject* AIOBJ_Get(std::int32_t handle) {
    return handle >= 0 && handle < AI_SKATER_HANDLES ? &s_actors[handle] : nullptr;
}

void AIOBJ_ResetAll() {
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        s_actors[h] = CAIObject();
        s_actors[h].handle = h;
        s_actors[h].team = h / AI_SKATERS_PER_TEAM;
        const int index = h % AI_SKATERS_PER_TEAM;
        s_actors[h].kind = h < 40 && index >= 18 ? 1 : 0;
        s_actors[h].shoot.owner = &s_actors[h];
    }
    s_pucklists[0] = TeamOrderList();
    s_pucklists[1] = TeamOrderList();
    g_TeamAIStrategyCode = 0;
}

TeamOrderList& TEAMLIST_PuckList(int team) {
    return s_pucklists[team == 1 ? 1 : 0];
}

void AI_SetPlayerHooks(const PlayerAIHooks* hooks) {
    s_hooks = hooks ? hooks : &s_nohooks;
}

bool AIOBJ_CanReachPuck(const CAIObject* actor) {
    if (s_hooks->canreachpuck)
        return s_hooks->canreachpuck(actor);
    return actor->pickupDelay < 1;
}

std::int32_t COACH_GetReceptionKind(const CAIObject* actor) {
    return s_hooks->receptionkind ? s_hooks->receptionkind(actor) : 0;
}

bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter) {
    if (actor->solverNode && actor->solverNode->kind == 0)
        return true;
    return s_hooks->startpuckreception && s_hooks->startpuckreception(actor, kind, filter);
}

bool AISOLVER_StartPickup(CAIObject* actor) {
    if (actor->solverNode)
        return false;
    return s_hooks->startpickup && s_hooks->startpickup(actor);
}

bool AIOBJ_IsReceivingPuck(const CAIObject* actor) {
    return s_hooks->isreceivingpuck && s_hooks->isreceivingpuck(actor);
}

void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge) {
    if (s_hooks->shottake)
        s_hooks->shottake(actor, powerclass, charge);
}

void AIOBJ_ShotFollowUp(CAIObject* actor) {
    if (s_hooks->followup)
        s_hooks->followup(actor);
}
