/*
 * Owns the match's single settings block and unpacks its option word by shift and mask; a reset
 * assigns defaults in place, so references from MATCHSET_Get stay valid.
 */
#include "cmn/ai/matchsettings.h"

namespace {
MatchSettings s_settings;
constexpr std::int32_t kFightThresholds[4] = {100000000, 650, 500, 375};
} // namespace

MatchSettings& MATCHSET_Get() {
    return s_settings;
}
void MATCHSET_Reset() {
    s_settings = MatchSettings();
}

std::uint32_t GAMEOPT_GetWord() {
    return s_settings.optionword;
}
void GAMEOPT_SetWord(std::uint32_t word) {
    s_settings.optionword = word;
}
int GAMEOPT_GetClockSpeed() {
    return static_cast<int>(GAMEOPT_Field(s_settings.optionword, 2, 4));
}
int GAMEOPT_GetOvertimeMode() {
    return static_cast<int>(GAMEOPT_Field(s_settings.optionword, 19, 3));
}
int GAMEOPT_GetRefType() {
    return static_cast<int>(GAMEOPT_Field(s_settings.optionword, 25, 2));
}
bool GAMEOPT_ExtraAttackerRule() {
    return GAMEOPT_Field(s_settings.optionword, 13, 2) != 0;
}
// A two-bit field can only give 0 to 3, which keeps the index inside the table: with only bit 24
// set the field is 2 and the threshold 500.
std::int32_t GAMEOPT_GetFrequencyThreshold() {
    return kFightThresholds[GAMEOPT_Field(s_settings.optionword, 23, 2)];
}
