// The practice set-up command: switches player properties and match
// conditions for practice (the state lives in CPracticeState).
#pragma once

#include <cstdint>

struct Skater;

enum PracticeCode : std::int32_t {
    PRACTICE_PROPERTY_FIRST = 0, // codes 0..7: per-player properties 3..10
    PRACTICE_PROPERTY_LAST = 7,
    PRACTICE_INJURED = 8,
    PRACTICE_COUNTER = 11,
    PRACTICE_SHORTHANDED = 12,
    PRACTICE_CLOCKHOLD = 13,
    PRACTICE_PENALTYSHOT = 14,
    PRACTICE_GOALWATCH = 15,
    PRACTICE_FLAG = 16,
};

// masks select players 0..19 of team 0 and team 1 (20 bits each). Codes 13,
// 14 and 15 concern the match and act once, whatever the masks.
void PRACTICE_ApplyCommand(std::int32_t code, std::uint32_t mask0, std::uint32_t mask1,
                           std::int32_t value);
