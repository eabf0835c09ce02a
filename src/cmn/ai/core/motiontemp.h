// Until the actors own their trajectories and the tuning record holds the
// skating values, the motion code reads and writes an actor's kinematic
// state and its speed values through this one place: position, heading and
// speed of the actor's Skater record, facing of the actor. Handles above 40
// keep theirs here.
#pragma once

#include <cstdint>

#include "lib/platform/math/angle.h"

class CAIObject;

struct AITrajView {
    float* position; // x, y, z
    float* heading;  // radians
    float* facing;   // radians
    float* speed;    // quarter inches per tick

    CAngle Heading() const { return CAngle(*heading); }
    CAngle Facing() const { return CAngle(*facing); }
    void SetHeading(CAngle h) { *heading = h.value; }
    void SetFacing(CAngle f) { *facing = f.value; }
    void TurnHeading(CAngle d) { SetHeading(Heading() + d); }
    void HeadingToFacing() { *heading = *facing; }
    void SetSpeed(float s) { *speed = s; }
    void AddSpeed(float d) { *speed = *speed + d > 0 ? *speed + d : 0.0f; }
    // Velocity from heading and speed, then one tick of it in x and z.
    void Step();
};

// The actor's view; null actor gives a view of scratch values.
AITrajView AI_Traj(const CAIObject* actor);

// The skating values the tuning record will hold, with the defaults of the
// sliders' middle settings.
struct AIMoveTuning {
    float baseTopSpeed = 40.0f;
    float topSpeedRange = 20.0f;
    float gameSpeed = 0.68f;    // the GameSpeed slider
    float sprintFactor = 1.47f; // the BurstPercent slider
    float minEnergyFraction = 0.66f;
    float baseAcceleration = 0.4f; // the Acceleration slider
    float accelerationRange = 0.4f;
    float sprintAcceleration = 1.015f;
    float steerDegrees = 4.5f;  // turn per tick of a steered played animation
    float actionEndTime = 3.0f; // frames left at which an action ends
    float stoppageDriveMargin = 3.0f;
    float stoppageSlowdown = 0.99f;
    float stoppageEndTime = 3.0f;
    float teamSpeed[2] = {1.0f, 1.0f}; // the team sliders' multiplier
    float teamSpeedValue[2] = {1.0f, 1.0f};
    float teamBurst[2] = {1.0f, 1.0f};
};
AIMoveTuning& AI_GetMoveTuning();

// The Skater record's energy, 0..4096.
std::int32_t AI_GetEnergy(const CAIObject* actor);
