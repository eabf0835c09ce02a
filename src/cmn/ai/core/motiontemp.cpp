#include "cmn/ai/core/motiontemp.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "lib/platform/math/trig.h"

namespace {
struct Loose {
    float position[3] = {0, 0, 0};
    float heading = 0;
    float speed = 0;
};
Loose s_loose[AI_HANDLES + 1];
} // namespace

void AITrajView::Step() {
    if (trajectory) {
        trajectory->Step();
        return;
    }
    if (*speed == 0)
        return;
    position[0] += *speed * MATH_sin(*heading);
    position[2] += *speed * MATH_cos(*heading);
}

AITrajView AI_Traj(const CAIObject* actor) {
    CAIObject* a = const_cast<CAIObject*>(actor);
    const int h = actor ? actor->handle : AI_HANDLES;
    Loose& l = s_loose[h < AI_HANDLES ? h : AI_HANDLES];
    static float scratchFacing = 0;
    float* facing = a ? &a->facing : &scratchFacing;
    if (CAITrajectory* t = a ? a->trajectory : nullptr)
        return {&t->position.x, &t->heading.value, &t->facing.value, &t->speed, t};
    if (Skater* s = actor ? SKATER_Get(h) : nullptr)
        return {s->position, &s->heading, facing, &s->speed};
    if (tPuck* p = h == AI_HANDLE_PUCK ? PUCK_Get() : nullptr)
        return {p->position, &l.heading, facing, &l.speed};
    if (tNet* n = actor ? NET_Get(h) : nullptr)
        return {n->position, &l.heading, facing, &l.speed};
    return {l.position, &l.heading, facing, &l.speed};
}

std::int32_t AI_GetEnergy(const CAIObject* actor) {
    const Skater* s = actor ? SKATER_Get(actor->handle) : nullptr;
    return s ? s->energy : 4096;
}
