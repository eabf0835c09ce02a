// Team defence questions: skaters' zones, whether a skater may head for the
// bench now, whether a defender may chase the puck, and the per-defender
// behaviour of the team-defence role (cover positioning and pressure).
#pragma once

#include <cstdint>

class CAIObject;
class CPlayerRole;
struct Skater;

// DEFENCE_IsInFacing sits with the actors' geometry (core/aiutil.h): the
// glide asks it too.

// Zones 1 defending, 2 neutral, 3 attacking; halves 4 attacking, 5
// defending; seen from the skater's attack direction.
int DEFENCE_PuckZoneFor(const Skater* s);
int DEFENCE_PuckHalfFor(const Skater* s);
int DEFENCE_SkaterZone(const Skater* s); // 0 missing or off the ice
int DEFENCE_SkaterHalf(const Skater* s); // 0 missing or off the ice
bool DEFENCE_InAttackingHalf(const Skater* s);
bool DEFENCE_LowGroupForward();
bool DEFENCE_HighGroupForward();
bool DEFENCE_NearestLowTo(const Skater* s, const float point[3]);
bool DEFENCE_FarthestHighFromDoor(const Skater* s, const float point[3]);

// Line-change safety: may this skater head for the bench now?
bool DEFENCE_NearBench(const Skater* s);
bool DEFENCE_NearBenchDefending(const Skater* s);
bool DEFENCE_CanChangeAttacking(const Skater* s);
bool DEFENCE_CanChangeDefending(const Skater* s);
// Whether the team brain may make this defender its puck chaser.
bool DEFENCE_MayChase(const Skater* defender);
bool DEFENCE_MarkAhead(const Skater* defender);
bool DEFENCE_MarkHolds(const Skater* defender);

// The team-defence role's update: cover the marks, then pressure the carrier.
void DEFENCE_RunDefenderTactic(CPlayerRole* role);
