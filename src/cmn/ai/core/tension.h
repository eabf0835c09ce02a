// The teams' tension meters (0..1000): hard play, penalties and goals move
// them; at the fight-frequency threshold the fight code may start a fight.
#pragma once

#include <cstdint>

constexpr int TENSION_KINDS = 18;

// A match event of the given kind (0..17) named the team.
void TENSION_OnEvent(std::int32_t kind, int team);
// Raises or lowers the team's meter by n scaled points, with the threshold
// crossing rules.
void TENSION_Add(int team, std::int32_t n);
// The meter plus n scaled points, clamped; no threshold rules.
void TENSION_Change(int team, std::int32_t n);
// Once per tick during live play: meters at the threshold decay.
void TENSION_Decay();
std::int32_t TENSION_Get(int team);
void TENSION_Reset(int team);
void TENSION_ResetBoth();
// Writes the meter as it is (a restored match, tests).
void TENSION_Set(int team, std::int32_t value);
// n points scaled by the period length: n x (20 - p) / 20.
std::int32_t TENSION_Scale(std::int32_t n);
// The kind of the team's latest counted or ignored event, -1 none (for the
// presentation's reactions and their tests).
std::int32_t TENSION_LastKind(int team);

// The file's state carried from tick to tick (the last kinds), one block for the
// whole-state walk.
struct StateBlock;
StateBlock TENSION_State(int index);
