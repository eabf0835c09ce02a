// The period clock: counts clock seconds and ticks down at a variable number
// of simulation ticks per clock second.
#pragma once

#include "cmn/ai/clockstate.h"

#include <cstdint>

void CLOCK_Init();
void CLOCK_Tick();
std::int32_t CLOCK_GetReplayPeriod();
std::int32_t CLOCK_GetPeriodLength();
std::int32_t CLOCK_GetTenths();
std::int32_t CLOCK_GetTickPercent();
bool CLOCK_IsElapsedDisplay();
std::int32_t CLOCK_GetDisplayMinutes();
std::int32_t CLOCK_GetDisplaySeconds();
// The displayed time: minutes in the high 16 bits, seconds in the low 16.
std::int32_t CLOCK_GetDisplayTime();
// Ticks left in the current clock second.
std::int32_t CLOCK_GetTicksLeft();
bool CLOCK_IsLastMinute();
bool CLOCK_IsSlowClock();
bool CLOCK_HasPeriodStarted();
// Tells the scene the period's progress (a CuePeriodProgress cue).
void CLOCK_SetPeriodProgress(int flag);
// The clock as it is shown, live or played back (the replay record follows
// the live clock each tick and the replayed one during a playback): minutes,
// seconds 0..59 and hundredths of the clock second.
std::int32_t CLOCK_GetMinutes();
std::int32_t CLOCK_GetSeconds();
std::int32_t CLOCK_GetHundredths();
std::int32_t CLOCK_GetReplayMinutes();
std::int32_t CLOCK_GetReplayDisplaySeconds();
std::int32_t CLOCK_GetReplayTickPercent();
void CLOCK_RecordReplay();
void CLOCK_PlaybackReplay(const void* record);
