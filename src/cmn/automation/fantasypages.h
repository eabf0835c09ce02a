// The fantasy draft as the league-creation pages run it: the pick order,
// the people's picks, the computer's turns and the draft grid, over the
// league logic's one draft brain. The creation object dispatches these
// members by name and hands over its slots when the draft starts.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <vector>

// The creation record's slots as the draft starts: each slot's team and
// whether a person picks for it.
struct FantasySlots {
    std::vector<std::int32_t> teams;
    std::vector<bool> human;
};

// The members' ids are 0 .. FANTASYPAGES_MEMBERS - 1.
constexpr std::int32_t FANTASYPAGES_MEMBERS = 12;
sys::HRESULT FANTASYPAGES_Find(const char* name, std::int32_t* id);
// InitFantasyDraft takes slots; the others need the brain and answer
// S_FALSE (nothing done) without one, as for a position outside the order
// or a team without a slot.
sys::HRESULT FANTASYPAGES_Invoke(std::int32_t id, const FantasySlots& slots,
                                 const sys::Variant* args, int count, sys::Variant* result);
