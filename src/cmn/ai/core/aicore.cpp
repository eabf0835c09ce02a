#include "cmn/ai/core/aicore.h"

void AI_AdvancePenaltyQueue(int) {}

bool AI_IsGoalieOutOfPosition(const Skater*) {
    return false;
}

void PUCK_CreditShotAtNet(bool, tPuck*, std::int32_t) {}

std::int32_t AI_GetFirstChoice(int) {
    return -1;
}

bool AI_IsCentre(std::int32_t) {
    return false;
}

std::int32_t AI_GetPositionRole(int, int) {
    return -1;
}

std::int32_t AI_GetShootoutSkater() {
    return -1;
}
