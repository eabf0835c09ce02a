/*
 * Turns each team's line energy into a code and packs both codes with the shootout flag and the
 * seconds left. The previous energies and lines live here, so every call moves the baseline: a
 * second call straight after the first no longer sees the drop.
 */
#include "cmn/ai/core/secondevents.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"

#include <cstring>

namespace {
constexpr std::int32_t kFull = 4096;
std::int32_t s_energy[2] = {kFull, kFull};
std::int32_t s_line[2] = {0, 0};

// From 3073 up the code is always full. Below that it names the highest threshold crossed since
// the previous value, else 0: 3100 to 1900 gives 3072, 2900 to 2800 gives 0.
std::int32_t Code(std::int32_t previous, std::int32_t e) {
    if (e >= 3073)
        return kFull;
    if (previous >= 3073 && e <= 3071)
        return 3072;
    if (previous >= 2049 && e <= 2047)
        return 2048;
    if (previous >= 820 && e <= 818)
        return 819;
    return 0;
}
} // namespace

void SECONDEVENTS_Reset() {
    for (int team = 0; team < 2; ++team) {
        s_energy[team] = kFull;
        s_line[team] = 0;
    }
}

void SECONDEVENTS_EnergyCodes(std::int32_t out[2]) {
    std::int32_t energy[2];
    for (int team = 0; team < 2; ++team) {
        const std::int32_t e = LINECHG_GetLineEnergy(team, 5);
        const std::int32_t line = COACH_Get(team)->lineOnIce;
        energy[team] = e;
        // After a line change the new line is compared with itself, so swapping lines never counts
        // as a drop.
        const std::int32_t previous = line != s_line[team] ? e : s_energy[team];
        out[team] = Code(previous, e);
    }
    for (int team = 0; team < 2; ++team) {
        s_energy[team] = energy[team];
        s_line[team] = COACH_Get(team)->lineOnIce;
    }
}

SecondStatusBlock SECONDEVENTS_Status(std::int32_t colourCommentary) {
    SecondStatusBlock b;
    std::memset(&b, 0, sizeof b);
    b.shootout = GAME_IsShootout() ? 1 : 0;
    b.secondsLeft = static_cast<std::int16_t>(MATCH().secondsleft);
    b.colourCommentary = colourCommentary;
    SECONDEVENTS_EnergyCodes(b.energyCode);
    return b;
}
