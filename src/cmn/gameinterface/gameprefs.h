// The game preferences of a match: eleven words taken from their defaults at
// every match start and completed from the set-up and the settings.
#pragma once

#include <cstdint>

struct GamePrefs {
    // 1, 2: the sides' appearance codes; 7: kept from match to match;
    // 8: 1 on the wide rink.
    std::int32_t words[11];
};

GamePrefs& ENGINE_GamePrefs();
// A side's uniform number (its team id, the team's art code, times ten plus
// the uniform variant of bits 12-15 of the side's settings word, saturating)
// and its logo number (-1 for team ids below 100, else the art number).
void SETUP_GetUniformNumbers(int side, std::int32_t* uniform, std::int32_t* logo);
void ENGINE_GetGamePrefs();
