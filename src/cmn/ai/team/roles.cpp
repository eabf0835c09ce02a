#include "cmn/ai/team/roles.h"

void BehaviourQueue::Push(std::int32_t state) {
    if (count < kCapacity)
        states[count++] = state;
}

bool AI_IsSpecialRole(std::int32_t) {
    return false;
}

std::int32_t AI_IndicatorRatingTest(std::int32_t, std::int32_t) {
    return 0;
}
