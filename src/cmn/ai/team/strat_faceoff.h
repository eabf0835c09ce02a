// Stoppage, face-off and zone-play roles.
#pragma once

#include <cstdint>

struct Skater;

// The face-off winner's draw play in a direction: the teammate picked to
// receive it (the actor's pass target), -1 none.
std::int32_t AI_DrawPlay(Skater* s, int direction);
