/*
 * Reads the match options straight from g_GameData on each call, so a new option word counts from
 * the next read.
 */
#include "cmn/ai/gameopt.h"

#include "cmn/gameinterface/gamedata.h"

namespace {
constexpr std::int32_t kFightThresholds[4] = {100000000, 650, 500, 375};
std::uint32_t Field(int lo, int width) {
    return GAMEOPT_Field(g_GameData.optionWord, lo, width);
}
} // namespace

std::uint32_t GAMEOPT_GetWord() {
    return g_GameData.optionWord;
}
void GAMEOPT_SetWord(std::uint32_t word) {
    g_GameData.optionWord = word;
}
int GAMEOPT_GetClockSpeed() {
    return static_cast<int>(Field(2, 4));
}
int GAMEOPT_GetOvertimeMode() {
    return static_cast<int>(Field(19, 3));
}
std::int32_t GAMEOPT_GetPeriodSeconds() {
    const std::int32_t set = g_GameData.periodSeconds;
    // Zero, negative and over-long settings fall back to 1200; 900 stays 900.
    return set > 0 && set < 1200 ? set : 1200;
}
std::int32_t GAMEOPT_GetShortOvertimeSeconds() {
    const std::int32_t period = GAMEOPT_GetPeriodSeconds();
    // A 240-second period gives a 240-second overtime, a 1200-second one gives 300.
    return period < 300 ? period : 300;
}
int GAMEOPT_GetRefType() {
    return static_cast<int>(Field(25, 2));
}
bool GAMEOPT_ExtraAttackerRule() {
    return Field(13, 2) != 0;
}
std::int32_t GAMEOPT_GetFrequencyThreshold() {
    // The two-bit field yields 0 to 3, which keeps the index inside the four-entry table.
    return kFightThresholds[Field(23, 2)];
}
