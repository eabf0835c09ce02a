#include "cmn/ai/core/aicore.h"

void AI_AdvancePenaltyQueue(int) {}

bool AI_IsGoalieOutOfPosition(const Skater*) {
    return false;
}

void PUCK_CreditShotAtNet(bool, tPuck*, std::int32_t) {}
