// The match flow's quit word: 0 while a match runs; the in-game quit, the
// game-over state and the scripted end of a match set it (to 2).
#pragma once

#include <cstdint>

std::uint16_t GAMEFLOW_GetQuit();
void GAMEFLOW_SetQuit(std::uint16_t value);
