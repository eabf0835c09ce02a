// Stoppage, face-off and zone-play roles.
#pragma once

#include <cstdint>

struct Skater;

// The face-off winner's draw play in a direction (octant 0..7 of the rink):
// a quick pass to the team-mate found there; his handle, -1 none.
std::int32_t AI_DrawPlay(Skater* s, int direction);
