// The crowd's mood as the cameras' messages set it (camera message channel
// 16: types 2, 3 and 11): the excitement, the wave and the pause. The crowd's
// animation reads them once it is built; until then they are only kept.
#pragma once

#include <cstdint>

struct CrowdMood {
    std::int32_t excitement = 0;
    std::int32_t wave = 0;
    std::int32_t pause = 0;
};

void CROWD_SetExcitement(std::int32_t value);
void CROWD_SetWave(std::int32_t value);
void CROWD_SetPause(std::int32_t value);
const CrowdMood& CROWD_Mood();
void CROWD_ResetMood();
