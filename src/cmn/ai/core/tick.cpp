/*
 * Runs the AI's share of each simulation tick: the on-ice table is synced, and applied again only
 * if it changed, before the coaches' sides are updated; after the step come injuries, predictions
 * and the coaches.
 */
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
    for (int team = 0; team < 2; ++team)
        COACH_Get(team)->UpdateSides();
    PENALTY_Tick();
}

void AI_PostStep() {
    INJURY_Tick();
    AI_UpdatePredictions();
    COACH_UpdateBoth();
}
