/*
 * Holds one shared strategy code and one breakaway record, which callers edit through a returned
 * reference.
 */
#include "cmn/ai/team/nd_defense.h"

std::int32_t g_TeamAIStrategyCode = 0;

namespace {
BreakawayCounts s_breakaway;
} // namespace

BreakawayCounts& TEAMAI_GetBreakawayCounts() {
    return s_breakaway;
}

void TEAMAI_Reset() {
    g_TeamAIStrategyCode = 0;
    s_breakaway = BreakawayCounts();
}
