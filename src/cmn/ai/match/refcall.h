// The referee's calls: whether a penalty (or a stoppage reason raised by
// another caller of the rules) is actually called, and the neighbours that
// fouls, penalty shots and injuries report to.
#pragma once

#include <cstdint>

struct Skater;

// Penalty flags.
constexpr std::int32_t PENALTY_SINGLE = 0x2;
constexpr std::int32_t PENALTY_NOREPEAT = 0x8; // single; also no second call by chance
constexpr std::int32_t PENALTY_SPLIT = 0x10;   // recorded as two penalties

// The referee's decision on a call against p; true when it was made (handed
// to the rules). Dropped silently when a gate fails.
bool REFCALL_Call(Skater* p, std::int32_t reason, std::int32_t flags);
// Whether a call may still be made while play is stopped; may rewrite the
// reason and flags.
bool REFCALL_AllowDuringStoppage(std::int32_t* reason, std::int32_t* flags);
