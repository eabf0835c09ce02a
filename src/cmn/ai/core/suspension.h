// The AI's suspension word: while non-zero no actor accepts a movement order
// (raised while a person's player gets a new role).
#pragma once

#include <cstdint>

void AI_SetSuspended(std::int32_t word);
std::int32_t AI_GetSuspended();

// The word as one block of the whole-state walk.
struct StateBlock;
StateBlock AI_SuspensionState(int index);
