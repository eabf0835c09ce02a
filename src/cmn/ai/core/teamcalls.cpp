/*
 * Holds the pointer to the AITeamAI in force, never null and never deleted here, so an installed
 * object must outlive its use.
 */
#include "cmn/ai/core/teamcalls.h"

namespace {
AITeamAI s_default;
AITeamAI* s_ai = &s_default;
} // namespace

AITeamAI& AI_TeamAI() {
    return *s_ai;
}

void AI_SetTeamAI(AITeamAI* ai) {
    s_ai = ai ? ai : &s_default;
}
