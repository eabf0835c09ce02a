#include "cmn/ai/core/tick.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/penalty.h"
#include "cmn/ai/core/prediction.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/match/injury.h"
#include "cmn/ai/team/coach.h"

void AI_UpdateCollisionVolumes() {}

void AI_Think() {
    AI_SyncOnIceTable();
    if (AI_OnIceFlags().changed)
        AI_ApplyOnIceTable();
    AI_UpdatePuckFrames();
    // The coach's side refresh rebuilds the team order lists; until it lands
    // the lists are rebuilt here, team 0 first.
    for (int team = 0; team < 2; ++team)
        TEAMLIST_Rebuild(COACH_Get(team));
    PENALTY_Tick();
}

void AI_PostStep() {
    INJURY_Tick();
    AI_UpdatePredictions();
    COACH_UpdateBoth();
}
