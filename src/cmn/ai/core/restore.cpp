/*
 * Steps of a snapshot restore or restart that report their names to the AI trace; only the object
 * and rules steps go on to call other modules.
 */
#include "cmn/ai/core/restore.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"
#include "cmn/ai/match/rules.h"

void AI_PeriodBookkeeping(std::int32_t periodsplayed) {
    AI_Trace("AI_PeriodBookkeeping", periodsplayed);
}
void AI_ReinitScene() {
    AI_Trace("AI_ReinitScene");
}
void AI_ReinitObjects() {
    AI_Trace("AI_ReinitObjects");
    // The team objects come with the team AI.
    AI_ReinitAllObjects();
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
}
void AI_SetPlayerAnimFrameFlag() {
    AI_Trace("AI_SetPlayerAnimFrameFlag");
}
