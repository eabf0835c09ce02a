// The AI tuning record's filling from the gameplay settings and its per-team
// readers. The record itself (AITuning, AI_GetTuning) is in cmn/ai/airecords.h.
#pragma once

#include "cmn/ai/airecords.h"

#include <cstdint>

// The slider field of a settings word at a shift; a field above 7 reads
// entry 7 of its 8-entry table.
int AITUNE_SliderField(std::uint32_t word, int shift);

// Fills every slot: fixed values, slider values from the four settings words,
// skill values by the option word's level and the team pairs; then applies
// the sliders.
void AITUNE_Init(const std::uint32_t settings[4]);
// Both teams' multipliers A and B from their settings words, the game speed
// from the settings block, then the skating states' speed constants.
void AITUNE_ApplySliders();

int AITUNE_GetSkillLevel();               // option word bits 0-1
std::int32_t AITUNE_GetSkillValue();      // 25, 10, 0, 0 by level
float AITUNE_GetControlChance(int index); // 0..3; 0 outside
void AITUNE_ClearCounters();

// Team multipliers from a team settings word: A scales speed and
// acceleration, B the goalie save factor.
float AITUNE_MultiplierA(std::uint32_t teamword);
float AITUNE_MultiplierB(std::uint32_t teamword);

// Whether the team plays as a person against the computer.
bool AITUNE_IsPersonAgainstComputer(int team);
// Pair getters by team 0 or 1 (another team reads team 0's side).
std::int32_t AITUNE_GetTeamInt(int team);
float AITUNE_GetTeamSaveFactor(int team);
float AITUNE_GetTeamInterception(int team);
float AITUNE_GetTeamValueB(int team);
float AITUNE_GetTeamValueC(int team);
float AITUNE_GetTeamValueD(int team);
float AITUNE_GetTeamValueE(int team);
float AITUNE_GetTeamValueF(int team);
float AITUNE_GetTeamValueG(int team);
float AITUNE_GetTeamValueH(int team);
float AITUNE_GetTeamBurst(int team);
std::int32_t AITUNE_GetTeamAggression(int team);

// A side's top skating speed: (base + range) x game speed x A x the side's
// speed value.
float AITUNE_GetSideTopSpeed(int team);
