// The gameplay AI's operations that the match flow calls. The gameplay AI is
// not built yet: each operation does the least its callers need and grows
// here when the AI is built.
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

// Credits a shot on goal to the team attacking the puck's end; the shot
// statistics come with the puck's shot records.
void PUCK_CreditShotAtNet(bool force, tPuck* puck, std::int32_t extra);
