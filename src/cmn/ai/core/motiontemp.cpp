/*
 * Carries position, heading, speed and facing between the Skater records and the trajectories. A
 * placement goes from record to trajectory, the mirror goes from trajectory to record, and
 * AI_PlaceActor writes the record first and then has the trajectory take it. An actor without a
 * trajectory gets a view that points straight into his record, with s_loose filling in what the
 * record lacks.
 */
#include "cmn/ai/core/motiontemp.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "lib/platform/math/trig.h"

namespace {
struct Loose {
    float position[3] = {0, 0, 0};
    float heading = 0;
    float speed = 0;
};
// The extra last entry is scratch, shared by a null actor and handles from AI_HANDLES up.
Loose s_loose[AI_HANDLES + 1];

} // namespace

void AI_TakeRecordPlacement(const CAIObject* actor) {
    CAITrajectory* t = actor ? actor->trajectory : nullptr;
    const int h = actor ? actor->handle : -1;
    if (h == AI_HANDLE_PUCK) {
        PUCK_TakeRecordPlacement(CLASS_cast<CPuckTrajectory*>(t));
        return;
    }
    const Skater* s = t && h <= AI_HANDLE_REFEREE ? SKATER_Get(h) : nullptr;
    if (!s)
        return;
    t->position = CFVector3(s->position[0], s->position[1], s->position[2]);
    t->heading = CAngle(s->heading);
    t->speed = s->speed;
    // The facing comes from the actor, since it is not taken from the record.
    t->facing = CAngle(actor->facing);
    t->UpdateVelocity();
}

void AI_PlaceActor(int handle, float x, float z, float heading, float speed) {
    Skater* s = handle <= AI_HANDLE_REFEREE ? SKATER_Get(handle) : nullptr;
    if (!s)
        return;
    // Height and facing are not part of a placement: position[1] and the actor's facing keep their
    // old values.
    s->position[0] = x;
    s->position[2] = z;
    s->heading = heading;
    s->speed = speed;
    AI_TakeRecordPlacement(AI_GetObject(handle));
}

void AI_MirrorToRecord(CAIObject* actor) {
    const CAITrajectory* t = actor ? actor->trajectory : nullptr;
    const int h = actor ? actor->handle : -1;
    Skater* s = t && h <= AI_HANDLE_REFEREE ? SKATER_Get(h) : nullptr;
    if (!s)
        return;
    // Relies on x, y and z lying one after another in the vector.
    for (int i = 0; i < 3; ++i)
        s->position[i] = (&t->position.x)[i];
    s->heading = t->heading.value;
    s->speed = t->speed;
    actor->facing = t->facing.value;
}

void AI_MirrorAllToRecords() {
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h)
        AI_MirrorToRecord(AI_GetObject(h));
}

void AI_TakeRecordPlacements() {
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h)
        AI_TakeRecordPlacement(AI_GetObject(h));
    AI_TakeRecordPlacement(AI_GetObject(AI_HANDLE_PUCK));
}

void AITrajView::Step() {
    if (trajectory) {
        trajectory->Step();
        return;
    }
    if (*speed == 0)
        return;
    // Heading 0 points along +z: at speed 10 it adds 10 to z and nothing to x.
    position[0] += *speed * MATH_sin(*heading);
    position[2] += *speed * MATH_cos(*heading);
}

AITrajView AI_TrajLoose(const CAIObject* actor) {
    CAIObject* a = const_cast<CAIObject*>(actor);
    const int h = actor ? actor->handle : AI_HANDLES;
    Loose& l = s_loose[h < AI_HANDLES ? h : AI_HANDLES];
    static float scratchFacing = 0;
    float* facing = a ? &a->facing : &scratchFacing;
    if (Skater* s = actor ? SKATER_Get(h) : nullptr)
        return {s->position, &s->heading, facing, &s->speed};
    // The puck and net records supply only the position here, so heading and speed live in
    // s_loose.
    if (tPuck* p = h == AI_HANDLE_PUCK ? PUCK_Get() : nullptr)
        return {p->position, &l.heading, facing, &l.speed};
    if (tNet* n = actor ? NET_Get(h) : nullptr)
        return {n->position, &l.heading, facing, &l.speed};
    return {l.position, &l.heading, facing, &l.speed};
}

std::int32_t AI_GetEnergy(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    // Without a record the actor counts as fully rested.
    return s ? s->energy : 4096;
}

StateBlock MOTION_LooseState(int index) {
    return index == 0 ? StateBlock{&s_loose, sizeof s_loose} : StateBlock{};
}
