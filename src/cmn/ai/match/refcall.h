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

// Calls into modules that are not in this library yet; a null entry is
// skipped (a null query answers the default named beside it).
struct RefereeHooks {
    // CAIObject::GetOctantTo: octant 0..7 of a rink point from the player's
    // facing (null: 4, facing away).
    int (*octantto)(const Skater* s, float x, float z);
    void (*countpenaltyshot)(int team); // the team's penalty-shots statistic
    bool (*linechanging)();             // on-ice slots differ from their saved copies (null: false)
    void (*substituteinjured)(Skater* s); // AI_SubstituteInjured
    // The injury scene (victim, location, checker, severity code).
    void (*injuryscene)(std::int32_t victim, std::int32_t location, std::int32_t checker,
                        std::int32_t severity);
    // The injury report overlay (team, player index, location, result); it
    // sets the overlay's pending flag.
    void (*injuryreport)(int team, int index, std::int32_t location, std::int32_t result);
    void (*sendofficeice)(Skater* s, int flag); // AIOBJ_SendOffIce
};
void REFEREE_SetHooks(const RefereeHooks* hooks);
const RefereeHooks& REFEREE_Hooks();

// The referee's decision on a call against p; true when it was made (handed
// to the rules). Dropped silently when a gate fails.
bool REFCALL_Call(Skater* p, std::int32_t reason, std::int32_t flags);
// Whether a call may still be made while play is stopped; may rewrite the
// reason and flags.
bool REFCALL_AllowDuringStoppage(std::int32_t* reason, std::int32_t* flags);
