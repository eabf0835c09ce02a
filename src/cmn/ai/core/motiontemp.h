// The motion code reads and writes an actor's kinematic state through this
// one place: its trajectory's when it owns one; until every actor does, the
// position, heading and speed of its Skater record (the puck's and the nets'
// records) and the facing of the actor. Others keep theirs here.
#pragma once

#include <cstdint>

#include "lib/platform/math/angle.h"

class CAIObject;
class CAITrajectory;

struct AITrajView {
    float* position; // x, y, z
    float* heading;  // radians
    float* facing;   // radians
    float* speed;    // quarter inches per tick
    CAITrajectory* trajectory = nullptr;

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

// The bridge between a player's trajectory and the position, heading and
// speed of his Skater record (and the actor's facing) that the match flow
// reads and writes: a record written since the last mirror moves the
// trajectory when the actor is next read; the mirror copies the trajectory
// into the record (after the motion step, and after a placement).
void AI_TakeRecordPlacement(const CAIObject* actor);
// The match flow's one call that puts a player or the referee somewhere: his
// Skater record takes the place (x, z), heading (radians) and speed, and his
// trajectory takes them at once rather than at the next read.
void AI_PlaceActor(int handle, float x, float z, float heading, float speed);
void AI_MirrorToRecord(CAIObject* actor);
void AI_MirrorAllToRecords();  // handles 0..40
void AI_ForgetRecordMirrors(); // the records lead at the next read

// The Skater record's energy, 0..4096.
std::int32_t AI_GetEnergy(const CAIObject* actor);
