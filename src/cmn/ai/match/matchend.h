// Period ends, overtime, the shoot-out decision, the extra attacker, the
// league end-of-game tests and the three stars.
#pragma once

#include "cmn/ai/flowstate.h"

#include <cstdint>

struct Skater;

// 0 the match is decided, 1 play goes on, 2 a shoot-out starts or goes on.
// extra is 1 at a stoppage (the attempt that just ended counts).
int GAMEFLOW_CheckPeriodEnd(int extra);
void GAMEFLOW_DecideShootout(int side);
void GAMEFLOW_ComputeStars(std::int32_t* first, std::int32_t* second, std::int32_t* third);
void GAMEFLOW_UpdateExtraAttacker();
bool GAMEFLOW_IsMarkedAttacker(const Skater* actor);
bool GAMEFLOW_LeagueEndTestA(); // sets the after-whistle byte when it holds
bool GAMEFLOW_LeagueEndTestB();
bool GAMEFLOW_LeagueEndTestC();
// Byte 11 of a side's league context; 0 without an active executor.
std::int32_t GAMEFLOW_LeagueContext(int side);
