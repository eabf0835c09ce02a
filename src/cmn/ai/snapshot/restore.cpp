#include "cmn/ai/snapshot/restore.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/actorsetup.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/restart.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/secondevents.h"
#include "lib/geomlib/physics.h"

void AI_PeriodBookkeeping(std::int32_t periodsplayed) {
    AI_Trace("AI_PeriodBookkeeping", periodsplayed);
}
void AI_ReinitScene() {
    AI_Trace("AI_ReinitScene");
}
void AI_ReinitObjects() {
    AI_Trace("AI_ReinitObjects");
    AI_ReinitAllObjects();
    // The actors' control records (a check's follow-up, a locked move, the
    // animation events) and their tacticians' orders (target, top speed,
    // acceleration) are not in the snapshot: a restored face-off starts them
    // afresh, as a new match's first face-off has them, so a loaded save
    // plays on as the match it was saved from.
    AI_ClearAllControl();
    AI_ResetTacticians();
    // The energy codes' memory is not in the snapshot: a restored match
    // compares afresh, as a new one does.
    SECONDEVENTS_Reset();
    for (int team = 0; team < 2; ++team)
        TEAMLINEUP_Get(team)->ReinitAfterRestore();
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        ROLE_Get(h)->Rebind(h);
    // The restored on-ice table's players come on again, the others sit.
    AI_PlaceLineupsOnIce();
    // Every shoot machine starts idle again, armed, with no hold time.
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        if (CAIObject* a = AIOBJ_Get(h))
            a->shoot.ResetAfterRestore();
    ACTOR_ReinitAnimControllers();
}
void AI_RulesPartialReset() {
    AI_Trace("AI_RulesPartialReset");
    RULES_ResetAfterRestore();
}
void AI_ReinitRulesActors() {
    AI_Trace("AI_ReinitRulesActors");
}
void AI_ResetChoreography() {
    AI_Trace("AI_ResetChoreography");
}
void AI_ClearScratch() {
    AI_Trace("AI_ClearScratch");
}
void AI_ReinitRules() {
    AI_Trace("AI_ReinitRules");
}
void AI_ClearPhysicsPairs() {
    AI_Trace("AI_ClearPhysicsPairs");
    PHYSICS_ResetPairs();
}
void AI_SetPlayerAnimFrameFlag() {
    AI_Trace("AI_SetPlayerAnimFrameFlag");
}
