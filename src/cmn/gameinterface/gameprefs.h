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
void ENGINE_GetGamePrefs();
