// The gameplay AI's answers that the match flow asks for. The AI keeps no
// penalty queue, goalie position check, first choice or shoot-out order:
// those answer "none", as the comments below say.
#pragma once

#include <cstdint>

struct Skater;
struct tPuck;

// Moves the team's penalty queue on by one instead of taking a fourth skater
// off the ice. Nothing is queued until the AI keeps its penalty queue.
void AI_AdvancePenaltyQueue(int team);

// Whether the goalie had left his position when the goal went in; no goalie
// AI keeps a position yet, so none has.
bool AI_IsGoalieOutOfPosition(const Skater* goalie);

// Credits a shot on goal (event 21) to the team attacking the puck's end,
// when forced or while a shot is recorded (the puck code's, puckphys.cpp).
void PUCK_CreditShotAtNet(bool force, tPuck* puck, std::int32_t extra);

// The AI's first-choice player of a team, -1 none: no AI has chosen yet.
std::int32_t AI_GetFirstChoice(int team);
// Whether the player plays centre: dressed and in on-ice position 4.
bool AI_IsCentre(std::int32_t handle);
// The player of a team in on-ice position 1..5 (4 the centre), -1 none.
std::int32_t AI_GetPositionRole(int team, int role);
// The skater of the shoot-out order's current slot, -1 none; no order is
// kept yet.
std::int32_t AI_GetShootoutSkater();
