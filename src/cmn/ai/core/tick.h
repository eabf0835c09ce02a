// The gameplay AI's per-tick steps that the simulation tick runs at their
// places. The gameplay AI is not built yet: each step does the least the
// tick needs (nothing moves, no decision is taken, no path is predicted)
// and grows here when the AI is built.
#pragma once

// The predicted path of the puck, re-simulated once per tick from its
// position and velocity over the given horizon.
class CPuckPath {
public:
    static void Update(const float position[3], const float velocity[3], float horizon);
};

void AI_UpdateCollisionVolumes(); // the skaters' skeleton volumes for the tick
void AI_Think();                  // the AI's decisions
void AI_MotionStep();             // the skating actors' motion (motionstep.cpp)
// The AI's per-tick step after the actor updates; of it, the injury timers
// run here so far.
void AI_PostStep();
