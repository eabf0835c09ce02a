/*
 * Answers clock questions straight from the match record, storing nothing of its own, and works
 * out the tick rate from practice, period, time left and skater counts.
 */
#include "cmn/ai/clockstate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"

namespace {
bool ShortHanded() {
    for (int side = 0; side < 2; ++side) {
        const Coach* c = COACH_Get(side);
        if (c->skatercount < c->normalskatercount)
            return true;
    }
    return false;
}
} // namespace

std::int32_t CLOCK_GetSecondsLeft() {
    return MATCH().secondsleft;
}
std::int32_t CLOCK_GetTicks() {
    return MATCH().ticksleft;
}
std::int32_t CLOCK_GetPeriod() {
    return MATCH().period;
}
std::int32_t CLOCK_GetTicksPerSecond() {
    const MatchState& m = MATCH();
    if (PRACTICE_Get().clockhold)
        return 1650;
    // Tested before overtime, so period 3 with 45 seconds left gives 29, not 21.
    if (m.period >= 2 && m.secondsleft < 60)
        return 29;
    if (m.period == 3)
        return 21;
    if (ShortHanded())
        return 21;
    return 5 + GAMEOPT_GetClockSpeed();
}

bool CLOCK_IsStopped() {
    return MATCH().clockstopped != 0;
}
