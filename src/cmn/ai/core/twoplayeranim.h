// Two-player moves: the fight's calls into the AI.
#pragma once

#include <cstdint>

// A fighter's AI locked (on) or released, his per-tick update, every other
// skater leaving his action, and the fight AI's block flag (set by the fight
// AI while it holds its choices back).
void AI_FightLock(std::int32_t handle, bool on);
void AI_FightUpdate(std::int32_t handle);
void AI_OthersLeaveAction();
extern bool g_FightAIBlocked;
bool AI_IsFightBlocked();
