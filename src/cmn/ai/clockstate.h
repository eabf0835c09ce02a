// The period clock's state as the match records hold it: what every floor of
// the AI may read. The clock's step, display and replay are the match flow's
// (cmn/ai/match/clock.h).
#pragma once

#include <cstdint>

std::int32_t CLOCK_GetSecondsLeft();
std::int32_t CLOCK_GetTicks();
std::int32_t CLOCK_GetPeriod();
// Simulation ticks per clock second: slower in a held practice, in the last
// minute, in overtime and short-handed.
std::int32_t CLOCK_GetTicksPerSecond();
bool CLOCK_IsStopped();
