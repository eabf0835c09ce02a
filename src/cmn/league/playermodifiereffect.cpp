/*
 * Turns four modifier levels into one rating change. Levels are clamped and looked up in a growth
 * or wear table; purpose 0 then takes a weighted mean of all four values, while another purpose
 * takes the value of the first group that lists it, or 0 if no group does.
 */
#include "cmn/league/playermodifiereffect.h"

#include <algorithm>

namespace {

constexpr int kGrowth[PLAYER_MODLEVELS] = {-9, -6, -3, 0, 4, 9, 14, 20};    // MOD1..MOD3
constexpr int kWear[PLAYER_MODLEVELS] = {0, -2, -4, -6, -8, -10, -11, -13}; // MOD4

// The purposes each modifier drives.
constexpr int kSkaterGroup[4][5] = {{1, 2, 8, 9, 10}, {5, 11, 12, 13, 14}, {3, 4, 7, 15, 16}, {18}};
constexpr int kGoalieGroup[4][5] = {{1, 2, 7, 8}, {5, 9, 10, 11, 12}, {3, 4, 14}, {13}};
constexpr int kSkaterGroupSize[4] = {5, 5, 5, 1};
constexpr int kGoalieGroupSize[4] = {4, 5, 3, 1};

int Level(int level) {
    return std::clamp(level, 0, PLAYER_MODLEVELS - 1);
}

} // namespace

const int* PLAYER_GetModifierGroup(bool goalie, int k, int* size) {
    k = std::clamp(k, 0, 3);
    if (size)
        *size = goalie ? kGoalieGroupSize[k] : kSkaterGroupSize[k];
    return goalie ? kGoalieGroup[k] : kSkaterGroup[k];
}

int PLAYER_GetModifierEffect(int position, int purpose, int mod1, int mod2, int mod3, int mod4) {
    const int g1 = kGrowth[Level(mod1)], g2 = kGrowth[Level(mod2)], g3 = kGrowth[Level(mod3)];
    const int w4 = kWear[Level(mod4)];
    const bool goalie = position == PLAYER_GOALIE;
    // The weights sum to the divisor, and division truncates toward zero. A skater at levels 7, 7,
    // 7, 0 gets (100 + 120 + 40 + 0) / 14 = 18.
    if (purpose == 0)
        return goalie ? (5 * g2 + 4 * g1 + 3 * g3 + w4) / 13 : (5 * g1 + 6 * g2 + 2 * g3 + w4) / 14;
    const int effects[4] = {g1, g2, g3, w4};
    for (int k = 0; k < 4; ++k) {
        int size = 0;
        const int* group = PLAYER_GetModifierGroup(goalie, k, &size);
        if (std::find(group, group + size, purpose) != group + size)
            return effects[k];
    }
    return 0;
}
