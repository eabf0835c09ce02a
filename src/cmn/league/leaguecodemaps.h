// The small fixed tables that translate the league's numbering into the
// match set-up's codes: the league game's set-up writes through them and the
// recording reads the result through them. Most are the identity today;
// they stay tables because the two numberings are owned by different sides.
#pragma once

#include <cstdint>

// Rule value i -> the executor's option code; tweak value i -> slider code.
inline constexpr std::int32_t LEAGUE_MapRuleCode[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
inline constexpr std::int32_t LEAGUE_MapTweakCode[31] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                         22, 23, 24, 25, 26, 27, 28, 29, 30};
// Player record position 0..4 (4 the goalie) -> the match's position code.
inline constexpr std::int32_t LEAGUE_MapSetupCodeA[5] = {1, 2, 3, 4, 5};
// The 12 appearance bytes of a player record, in record order -> player value.
inline constexpr std::int32_t LEAGUE_MapSetupCodeB[12] = {4, 5, 6, 7, 8, 16, 9, 10, 11, 13, 14, 15};
// Skater ratings 0..23 -> skater value.
inline constexpr std::int32_t LEAGUE_MapSetupCodeC[24] = {
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26};
// Goalie ratings 0..20 -> goalie value (the last entry is unused).
inline constexpr std::int32_t LEAGUE_MapSetupCodeD[22] = {
    2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0};
// The 23 arena bytes -> arena value (the last entry is unused).
inline constexpr std::int32_t LEAGUE_MapSetupCodeE[24] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0};
// Team statistic of the box score -> the match's team statistic code.
inline constexpr std::int32_t LEAGUE_MapTeamStatCode[26] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
