/*
 * Advances the random word in the match state and counts the draws beside it.
 */
#include "cmn/ai/gamerandom.h"

#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"

namespace {
std::uint32_t s_randomcalls = 0; // not part of the match's saved state
} // namespace

std::uint32_t AIUTIL_GetRandomCalls() {
    return s_randomcalls;
}
void AIUTIL_ClearRandomCalls() {
    s_randomcalls = 0;
}

std::int32_t AIUTIL_Random(std::int32_t n) {
    ++s_randomcalls;
    MatchState& m = MATCH();
    m.randomstate = m.randomstate * 3141592621u + 1u;
    // The low 8 bits are dropped and the next 16 scaled: r = 32768 with n = 6 gives 196608 >> 16 =
    // 3.
    const std::int32_t r = static_cast<std::int32_t>((m.randomstate >> 8) & 0xFFFF);
    return (r * static_cast<std::int16_t>(n)) >> 16;
}

void AIUTIL_SeedRandom() {
    MATCH().randomstate = g_GameData.seed;
}
