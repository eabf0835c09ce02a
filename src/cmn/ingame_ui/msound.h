// Menu sounds by index 0..22: two tables of sound events, the front end's
// (0) and the match's (1), one of which the audio start-up selects.
#pragma once

#include <cstdint>

constexpr int MSOUND_ENTRIES = 23;

struct MsoundEntry {
    std::int32_t event; // sound event, -1 none
    std::int32_t mode;  // 0 no argument, 1 with value; others play nothing
    std::int32_t value;
};

// 0 the front end's table, 1 the match's, anything else none. True.
bool MSOUND_SelectTable(std::int32_t which);
// Nothing outside 0..22, without a table, or for an entry without event.
void MSOUND_Play(std::int32_t index);
