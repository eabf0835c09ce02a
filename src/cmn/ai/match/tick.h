// The gameplay AI's per-tick steps that the simulation tick runs at their
// places; each grows here as the AI modules land.
#pragma once

#include "cmn/ai/core/puckpath.h"

void AI_UpdateCollisionVolumes(); // the skaters' skeleton volumes for the tick
// After a whole-state load: the skaters who held body sets (and with them
// pose records) at the save hold them again, whatever their place now says:
// the sets follow the place at the tick's start, not at its end.
void AI_RestoreCollisionVolumes();
void AI_Think();      // the AI's decisions
void AI_MotionStep(); // the skating actors' motion (motionstep.cpp)
// The AI's per-tick step after the actor updates; of it, the injury timers
// run here so far.
void AI_PostStep();
// The roles of a team's 20 players run, in handle order.
struct Coach;
void AI_UpdateTeamAssignments(Coach* coach);

// The file's state carried from tick to tick (the motion-done word), one block for the
// whole-state walk.
struct StateBlock;
StateBlock MOTIONSTEP_State(int index);
