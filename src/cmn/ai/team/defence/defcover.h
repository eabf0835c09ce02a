// The defenders' cover positioning and their pressure on the puck carrier,
// run by the team-defence role for every computer-driven defender.
#pragma once

#include <cstdint>

#include "lib/platform/math/angle.h"

class CAIObject;
class CPlayerRole;
struct Skater;

// One defender's cover target, built each tick.
struct CoverTarget {
    std::uint8_t valid = 0;
    std::uint8_t twoMark = 0;
    std::uint8_t dangerous = 0; // the carrier, or the attackers' chaser within 480 of the puck
    float speed = 0;            // the covered attacker's speed
    float x = 0, z = 0;         // cover point
    CAngle heading{0};          // the covered attacker's expected direction of travel
    CAIObject* targetActor = nullptr;
};

bool DEFENCE_IsDangerous(const Skater* attacker);
// The attacker's expected direction of travel.
CAngle DEFENCE_HeadingOf(const Skater* attacker);
CoverTarget DEFENCE_CoverOne(const Skater* a);
CoverTarget DEFENCE_CoverTwo(const Skater* defender, const Skater* a, const Skater* b);
CoverTarget DEFENCE_BuildCoverTarget(const Skater* defender, const Skater* const* marks, int n);
void DEFENCE_CoverMarks(CPlayerRole* role);
// The point the defender is ordered to (before the move), for the tests.
void DEFENCE_PositionForCover(Skater* defender, CoverTarget& target, float out[2] = nullptr);
void DEFENCE_DefendPoint(const Skater* defender, const CoverTarget& target, float point[2]);
float DEFENCE_CoverGap(const Skater* defender, const CoverTarget& target, const float point[2]);
float DEFENCE_BoxGap(const Skater* defender, const CoverTarget& target, const float point[2]);
float DEFENCE_HoldGap(const Skater* defender, const CoverTarget& target, float gap,
                      const float point[2]);
float DEFENCE_GapFactor(const Skater* defender);
int DEFENCE_LeadTicks(const Skater* defender, const CoverTarget& target);
void DEFENCE_BoxClamp(float point[2], const Skater* defender);

// Pressure.
enum DefencePlayKind {
    DEFENCE_PLAY_NONE = 0,
    DEFENCE_PLAY_CHECK = 3, // a check order, carried out by the tactical executor
    DEFENCE_PLAY_SWEEP = 10,
    DEFENCE_PLAY_STICK_LIFT = 11,
    DEFENCE_PLAY_POKE = 12,
    DEFENCE_PLAY_STOP = 13,
};
// The play a defender chose this tick; the check and stick code read it.
struct DefencePlay {
    std::int32_t kind = DEFENCE_PLAY_NONE;
    CAIObject* target = nullptr;
    float reachSq = 0; // a check order's squared reach
};
DefencePlay* DEFENCE_GetPlay(int handle); // 0..39, null otherwise
void DEFENCE_ClearPlays();

void DEFENCE_PressureCarrier(CPlayerRole* role);
bool DEFENCE_ShouldPursue(const Skater* defender, const Skater* reference);
float DEFENCE_PursuitScore(const Skater* defender, const Skater* reference);
void DEFENCE_Pursue(Skater* defender, const Skater* carrier);
bool DEFENCE_PlayOnCarrier(Skater* defender, const Skater* target);
bool DEFENCE_WantsBodyCheck(const Skater* defender, const Skater* target);
void DEFENCE_OrderBodyCheck(CPlayerRole* role, const Skater* target, float reachSq);
