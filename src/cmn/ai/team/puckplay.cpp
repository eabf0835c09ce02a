/*
 * Runs the puck actions of one step: skaters on both teams' puck lists first advance their
 * shooting, then either the puck's owner plays his planned move or, with no owner and play live,
 * skaters near the puck try to receive it or pick it up. A carrier's plan waits in his solver node
 * until his animation reaches its frame. The remaining functions sort opponents into threat
 * octants and push or finish entries on a player's role slot.
 */
#include "cmn/ai/team/puckplay.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "cmn/ai/team/offence/stratoff_rush.h"
#include "cmn/ai/team/roles.h"
#include "cmn/shell/ctrlqueue.h"

namespace {
// A planned move that still waits for its frame is one-timer data; a pickup
// has no move to start.
bool WaitsToStart(const tISolverAnimData* plan) {
    return plan && plan->kind == 0;
}

// A reception kind of 0 means there is none to play, and nothing starts.
void StartReception(CAIObject* actor) {
    const std::int32_t kind = COACH_GetReceptionKind(actor);
    if (kind != 0)
        AISOLVER_StartPuckReception(actor, kind, 0);
}
} // namespace

void PUCKPLAY_StepActions() {
    for (int team = 0; team < 2; ++team) {
        // The cap ends the walk after AI_SKATER_HANDLES skaters even if the links were to form a
        // loop.
        int guard = 0;
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK); s && guard < AI_SKATER_HANDLES;
             s = TEAMLIST_Next(s, TEAMLIST_PUCK), ++guard) {
            CAIObject* actor = AIOBJ_Get(s->handle);
            if (actor && actor->kind == 0)
                actor->shoot.Step();
        }
    }
}

void PUCKPLAY_LoosePuck() {
    const tPuck* puck = PUCK_Get();
    if (!puck || puck->outofplay > 0)
        return;
    const float radius = AI_GetTuning().pursuitfeet * 48.0f;
    for (int team = 0; team < 2; ++team) {
        // The walk ends at the first skater not under the radius, so it reaches everyone in range
        // only while the list runs nearest first.
        for (Skater* s = TEAMLIST_First(team, TEAMLIST_PUCK);
             s && TEAMLIST_Distance(s, TEAMLIST_PUCK) < radius;
             s = TEAMLIST_Next(s, TEAMLIST_PUCK)) {
            CAIObject* actor = AIOBJ_Get(s->handle);
            if (!actor || actor->kind != 0 || !actor->CanReachPuck())
                continue;
            const std::int32_t kind = COACH_GetReceptionKind(actor);
            if (kind != 0)
                AISOLVER_StartPuckReception(actor, kind, 0);
            else if (actor->shoot.IsIdle())
                AISOLVER_StartPickup(actor);
        }
    }
}

void PUCKPLAY_Carrier() {
    const tPuck* puck = PUCK_Get();
    CAIObject* actor = puck ? AIOBJ_Get(puck->owner) : nullptr;
    if (!actor || actor->kind != 0)
        return;
    const tISolverAnimData* plan = actor->solverNode;
    // A missing plan and a plan of nonzero kind both end here; a reception is tried only when the
    // carrier's side has a controller.
    if (!WaitsToStart(plan)) {
        if (CTRL_GetSideControllerCount(actor->team) > 0)
            StartReception(actor);
        return;
    }
    AnimFrame cur{};
    if (!actor->GetCurrentAnim(&cur)) {
        // With no animation playing, the awaited frame cannot come, so the plan is dropped.
        actor->solverNode = nullptr;
        return;
    }
    // The fraction is cut before the exact compare: frame 12.7 meets an endframe of 12, while an
    // endframe of 12.5 is never met.
    const auto frame = static_cast<std::int32_t>(cur.frame);
    if (static_cast<float>(frame) != plan->endframe)
        return;
    // The whole frames left after the shot: length 40.6 and endframe 12 give 28.
    actor->pickupDelay =
        static_cast<std::int32_t>(cur.length) - static_cast<std::int32_t>(plan->endframe);
    float charge = plan->lastframe;
    // A charge below 9 gains one unless the actor is receiving the puck: 8 becomes 9, and 9 stays.
    if (charge < 9.0f && !AIOBJ_IsReceivingPuck(actor))
        charge += 1.0f;
    SHOT_Take(actor, plan->filterid, charge);
    AIOBJ_ShotFollowUp(actor);
}

// The owner is read after the shooting steps, so a change they make to it decides the branch in
// the same call.
void PUCKPLAY_Dispatch() {
    PUCKPLAY_StepActions();
    const tPuck* puck = PUCK_Get();
    if (puck && puck->owner >= 0)
        PUCKPLAY_Carrier();
    else if (GAME_IsPlayLive())
        PUCKPLAY_LoosePuck();
}

ThreatMasks AI_ThreatMasks(const CAIObject* actor, float outer, float inner) {
    ThreatMasks masks;
    const Skater* self = actor ? SKATER_Get(actor->handle) : nullptr;
    // The opposing list is 1 - team, so a team above 1 would index below zero.
    if (!self || actor->team > 1)
        return masks;
    for (const Skater* s = TEAMLIST_First(1 - actor->team, TEAMLIST_PUCK); s;
         s = TEAMLIST_Next(s, TEAMLIST_PUCK)) {
        const CAIObject* other = AIOBJ_Get(s->handle);
        if (!other || other->kind != 0)
            continue;
        float d2 = 0;
        for (int k = 0; k < 3; ++k) {
            const float d = s->position[k] - self->position[k];
            d2 += d * d;
        }
        // Far is strictly inside the outer radius; near includes the inner one.
        if (!(d2 < outer * outer))
            continue;
        const std::int32_t octant = CAIObject::GetOctantTo(actor, s->position) & 7;
        // With outer 100 and inner 40, an opponent at 40 marks only the inner mask, whatever way
        // he faces, and one at 100 marks neither.
        if (d2 <= inner * inner) {
            masks.inner |= static_cast<std::uint8_t>(1u << octant);
            continue;
        }
        // Someone behind who is also behind us is skating away, not a threat.
        const std::int32_t back = CAIObject::GetOctantTo(other, self->position);
        if (octant >= 3 && octant <= 5 && back >= 3 && back <= 5)
            continue;
        // Octant 4 sets bit 0x10; opponents sharing an octant share its bit.
        masks.outer |= static_cast<std::uint8_t>(1u << octant);
    }
    return masks;
}

void AI_PushActionState(CAIObject* player) {
    const Skater* s = player ? SKATER_Get(player->handle) : nullptr;
    ROLES_Push(player ? ROLES_SlotOf(player->handle) : nullptr, s && s->status == 2 ? 2 : 1);
}

void AI_PushModeAction(CAIObject* player) {
    ROLES_Push(player ? ROLES_SlotOf(player->handle) : nullptr, STRAT_FamilyRoleKey());
}

// Acts only on a skater whose status is 0; a null player or one without a record is ignored.
void AI_SetQueueSkipFlag(CAIObject* player) {
    const Skater* s = player ? SKATER_Get(player->handle) : nullptr;
    if (s && s->status == 0)
        ROLES_Finish(ROLES_SlotOf(player->handle));
}
