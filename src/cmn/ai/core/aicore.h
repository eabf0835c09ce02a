// The gameplay AI's answers that the match flow asks for: the penalty queue,
// whether a beaten goalie was out of his net, the first choice, the position
// roles and the shoot-out shooter.
#pragma once

#include <cstdint>

struct Skater;
struct tPuck;

// Instead of taking a fourth skater off a team already at three, its first
// running penalty (slot 0 active, not queued) waits: it takes the next place
// of the team's waiting stack and its clock stops until one ends.
void AI_AdvancePenaltyQueue(int team);

// Whether the goalie was out of position when the goal went in: the
// computer's goalie has left his net to play the puck (his out-of-net flag),
// a person's holds the leave-net button (net mode 1).
bool AI_IsGoalieOutOfPosition(const Skater* goalie);

// Credits a shot on goal (event 21) to the team attacking the puck's end,
// when forced or while a shot is recorded (the puck code's, puckphys.cpp).
void PUCK_CreditShotAtNet(bool force, tPuck* puck, std::int32_t extra);

// The AI's first-choice player of a team: the head of its ranking by
// distance to the puck (order list 1) that is not a goalie; -1 none.
std::int32_t AI_GetFirstChoice(int team);
// Whether the player plays centre: dressed and in on-ice position 4.
bool AI_IsCentre(std::int32_t handle);
// The player of a team in on-ice position 1..5 (4 the centre), -1 none.
std::int32_t AI_GetPositionRole(int team, int role);
// The skater of the shoot-out order's current slot (the attempt's shooter),
// -1 outside a shoot-out.
std::int32_t AI_GetShootoutSkater();
