// Roles and tactical assignments: the players' role stacks and the role
// questions the controller indicators ask.
#pragma once

#include <cstdint>

// States pushed by number; the queue step clears the skip flag and stops its
// walk once.
struct BehaviourQueue {
    static constexpr int kCapacity = 8;
    std::int32_t states[kCapacity] = {};
    std::int32_t count = 0;
    std::uint8_t skiponce = 0;
    void Push(std::int32_t state);
};

// The indicator's role questions: a special role (none is given yet) and
// the rating tests 0..2 (no test is defined until the AI rates its players).
bool AI_IsSpecialRole(std::int32_t handle);
std::int32_t AI_IndicatorRatingTest(std::int32_t handle, std::int32_t test);
