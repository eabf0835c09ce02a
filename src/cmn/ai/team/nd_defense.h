// Team defence: the strategy code it sets and the breakaway counts it keeps.
#pragma once

#include <cstdint>

// The current offensive strategy code of the team defence AI: 1 during a
// penalty-shot or shoot-out attempt.
extern std::int32_t g_TeamAIStrategyCode;

// The team defence AI's breakaway counts, refreshed every tick: attackers up
// with the play and defenders ahead of it; both 0 is a clear scoring chance.
struct BreakawayCounts {
    std::uint8_t attackers = 0;
    std::uint8_t defenders = 0;
    std::uint8_t threat = 0; // three flag bits of those attackers
};
BreakawayCounts& TEAMAI_GetBreakawayCounts();
// The strategy code and the counts back to their start.
void TEAMAI_Reset();
