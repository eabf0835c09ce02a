// The match's option word (held in the match settings block) and its fields.
#pragma once

#include <cstdint>

inline std::uint32_t GAMEOPT_Field(std::uint32_t word, int lo, int width) {
    return (word >> lo) & ((1u << width) - 1);
}
std::uint32_t GAMEOPT_GetWord();
void GAMEOPT_SetWord(std::uint32_t word); // the controller command's path
int GAMEOPT_GetClockSpeed();              // stored value 0..15
int GAMEOPT_GetOvertimeMode();            // 0..5
// A regulation period's clock seconds: 1200 unless the set-up shortens it.
std::int32_t GAMEOPT_GetPeriodSeconds();
// A short overtime's (overtime modes 2-4): 300, or a shortened period's.
std::int32_t GAMEOPT_GetShortOvertimeSeconds();
int GAMEOPT_GetRefType();
bool GAMEOPT_ExtraAttackerRule();
std::int32_t GAMEOPT_GetFrequencyThreshold();
