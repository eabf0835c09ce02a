// The motion code reads and writes an actor's kinematic state through this
// one place: its trajectory's when it owns one; until every actor does, the
// position, heading and speed of its Skater record (the puck's and the nets'
// records) and the facing of the actor. Others keep theirs here.
#pragma once

#include <cstdint>

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "lib/platform/math/angle.h"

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

// The view of an actor without a trajectory of its own (or of none).
AITrajView AI_TrajLoose(const CAIObject* actor);
// The actor's view; null actor gives a view of scratch values. Inline: the
// tick asks it thousands of times, nearly always of a player's trajectory.
inline AITrajView AI_Traj(const CAIObject* actor) {
    if (CAITrajectory* t = actor ? actor->trajectory : nullptr)
        return {&t->position.x, &t->heading.value, &t->facing.value, &t->speed, t};
    return AI_TrajLoose(actor);
}

// A player's trajectory owns his position, heading, speed and facing; his
// Skater record (and the actor's facing) is its copy for the match flow's
// readers and the snapshot, written after the motion step and after a
// placement (the mirror). Nothing reads a record back into a trajectory but
// a placement and the points where the records lead: a new set of actors, a
// new game and a restore (AI_TakeRecordPlacements). No read moves anything.
// The actor's trajectory (the puck's for the puck) takes his record now.
void AI_TakeRecordPlacement(const CAIObject* actor);
// The match flow's one call that puts a player or the referee somewhere: his
// Skater record takes the place (x, z), heading (radians) and speed, and his
// trajectory takes them at once.
void AI_PlaceActor(int handle, float x, float z, float heading, float speed);
void AI_MirrorToRecord(CAIObject* actor);
void AI_MirrorAllToRecords(); // handles 0..40
// Every player's, the referee's and the puck's trajectory take their records.
void AI_TakeRecordPlacements();

// The Skater record's energy, 0..4096.
std::int32_t AI_GetEnergy(const CAIObject* actor);

// The file's state carried from tick to tick (the kinematic state of actors without a trajectory),
// one block for the whole-state walk.
struct StateBlock;
StateBlock MOTION_LooseState(int index);
