/*
 * Runs the AI's share of a simulation tick: the skaters' body sets are taken from and given back
 * to a pool, and AI_Think and AI_PostStep call the other modules in a fixed sequence. Those calls
 * work on shared match state, so their order counts. The on-ice table is synchronised before its
 * changed flag is read, and both coaches are updated before the roles, whose assignments then run
 * team by team.
 */
#include "cmn/ai/match/tick.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/match/penalty.h"
#include "cmn/ai/match/secondevents.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/team/coach.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/pcai.h"
#include "cmn/ai/team/referee.h"
#include "cmn/ai/team/roles.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"

namespace {

// Skaters of both teams in team order: handles 0..39 whose actor is a skater.
template <class F> void EachSkater(F f) {
    for (int h = 0; h < 40; ++h) {
        CAIObject* actor = AIOBJ_Get(h);
        Skater* s = SKATER_Get(h);
        if (actor && s && actor->kind == 0)
            f(actor, s);
    }
}

// A skater whose status falls to zero gives up his set at the next AI_UpdateCollisionVolumes, even
// if his place has not changed.
bool NeedsVolumes(const Skater* s) {
    return (s->place == 0 || s->place == 5) && s->status != 0;
}

} // namespace

// Sets no longer needed go back first so that those who need one find the
// pool's free sets.
void AI_UpdateCollisionVolumes() {
    EachSkater([](CAIObject* actor, Skater* s) {
        if (actor->collision && !NeedsVolumes(s)) {
            BODYCOLL_Release(static_cast<CBodyCollision*>(actor->collision));
            // A pointer left here would bar the skater from a new set later and have the old one
            // released twice.
            actor->collision = nullptr;
        }
    });
    EachSkater([](CAIObject* actor, Skater* s) {
        if (!actor->collision && NeedsVolumes(s))
            actor->collision = BODYCOLL_Acquire(SKELETON_Get(), actor->handle, {1, 1, 1});
    });
}

void AI_RestoreCollisionVolumes() {
    EachSkater([](CAIObject* actor, Skater*) {
        if (actor->collision && !FEACTOR_PoseImageHolds(actor->handle)) {
            BODYCOLL_Release(static_cast<CBodyCollision*>(actor->collision));
            actor->collision = nullptr;
        }
    });
    EachSkater([](CAIObject* actor, Skater*) {
        if (!actor->collision && FEACTOR_PoseImageHolds(actor->handle))
            actor->collision = BODYCOLL_Acquire(SKELETON_Get(), actor->handle, {1, 1, 1});
    });
    // Comes last, once the skaters held in the image have their sets back.
    FEACTOR_ApplyPoseImage();
}

void AI_Think() {
    const MatchState& m = MATCH();
    // Goes out on each tick that play is still live with the clock at zero.
    if (m.ticksleft == 0 && GAME_IsPlayLive())
        ZRVBC_BroadcastEvent(EV_DECISION_STEP);
    PENALTY_Tick();
    AI_SyncOnIceTable();
    if (AI_OnIceFlags().changed)
        AI_ApplyOnIceTable();
    AI_UpdatePuckFrames();
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->UpdateSides();
    PCAI_UpdateOpponentMasks();
}

void AI_UpdateTeamAssignments(Coach* coach) {
    if (!coach)
        return;
    for (int i = 0; i < AI_SKATERS_PER_TEAM; ++i) {
        const int h = coach->team * AI_SKATERS_PER_TEAM + i;
        CPlayerRole* r = ROLE_Get(h);
        const CAIObject* a = AIOBJ_Get(h);
        // A person's player runs his roles but takes no order from them.
        const bool person = a && a->controller >= 0;
        if (person)
            AI_SetSuspended(1);
        ROLES_Run(r ? r->strategy : nullptr);
        if (r)
            r->UpdateAssignment();
        // The switch names no player, so if left on it would still be set for the rest of the
        // team.
        if (person)
            AI_SetSuspended(0);
    }
}

void AI_PostStep() {
    AI_BroadcastSecondEvents();
    INJURY_Tick();
    AI_UpdatePredictions();
    if (GAME_IsPlayLive())
        DEFENCE_SelectTeams();
    // Period 255 is the shoot-out, where play can be live but this update is left out.
    if (MATCH().period != 255 && !CLOCK_IsStopped())
        DEFENCE_Update();
    COACH_UpdateBoth();
    ROLES_Update();
    AI_UpdateTeamAssignments(COACH_Get(0));
    AI_UpdateTeamAssignments(COACH_Get(1));
    REFEREE_Think();
}
