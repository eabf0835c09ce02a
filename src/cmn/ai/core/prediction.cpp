/*
 * Works out per handle which way an actor is heading, and estimates where two actors meet on the
 * puck's path. The tick update fetches each owner again, picks a mode from the handle and the
 * skater's status, and lets the prediction fill its angles. Readers should look at valid, since
 * other modes leave zero angles.
 */
#include "cmn/ai/core/prediction.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/tactician.h"
#include "lib/platform/math/trig.h"

namespace {
CAIPrediction s_predictions[AI_HANDLES];

const CAITrajectory* TrajOf(const CAIObject* a) {
    return a ? a->trajectory : nullptr;
}
} // namespace

void CAIPrediction::Init(CAIObject* actor) {
    owner = actor;
    valid = 0;
    aim = targetDirection = motionDirection = CAngle(0.0f);
}

void CAIPrediction::Update(int mode) {
    const CAITrajectory* tr = TrajOf(owner);
    if (mode == 0 && tr) {
        const CTactician* t = owner->tactician;
        const float dx = t ? t->target[0] - tr->position.x : 0.0f;
        const float dz = t ? t->target[2] - tr->position.z : 0.0f;
        // Within 48 units on both axes the facing is used instead of the direction to the target.
        // A missing tactician gives 0, 0 and so ends here too.
        if (dx > -48.0f && dx < 48.0f && dz > -48.0f && dz < 48.0f)
            targetDirection = tr->facing;
        else
            targetDirection = CAngle(MATH_atan2(dx, dz));
        // Almost standing still, the heading says little, so the facing replaces it.
        motionDirection = tr->speed < 0.1f ? tr->facing : tr->heading;
        aim = targetDirection;
        valid = 1;
        return;
    }
    if (mode == 2) {
        const tPuck* p = PUCK_Get();
        // A carried puck takes its carrier's heading. If neither trajectory exists the angle is 0,
        // yet the prediction still counts as valid.
        const CAITrajectory* carrier = p && p->owner >= 0 ? TrajOf(AIOBJ_Get(p->owner)) : nullptr;
        const CAITrajectory* own = carrier ? carrier : tr;
        const CAngle h = own ? own->heading : CAngle(0.0f);
        aim = targetDirection = motionDirection = h;
        valid = 1;
        return;
    }
    // Mode 0 without a trajectory also ends here.
    aim = targetDirection = motionDirection = CAngle(0.0f);
    valid = 0;
}

CAIPrediction* AI_GetPrediction(int handle) {
    return handle >= 0 && handle < AI_HANDLES ? &s_predictions[handle] : nullptr;
}

void AI_UpdatePredictions() {
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIPrediction& p = s_predictions[h];
        p.owner = AIOBJ_Get(h);
        int mode = 3;
        if (h == AI_HANDLE_PUCK) {
            mode = 2;
        } else if (h < 2 * AI_SKATERS_PER_TEAM) {
            const Skater* s = SKATER_Get(h);
            mode = s && s->status == 2 ? 0 : 1;
        }
        p.Update(mode);
    }
}

void PUCKPATH_PredictMeeting(PuckMeeting* out, const CAIObject* a, const CAIObject* b,
                             bool keepHeight) {
    const CAITrajectory* ta = TrajOf(a);
    const CAITrajectory* tb = TrajOf(b);
    // With anything missing, out keeps its old contents.
    if (!out || !ta || !tb)
        return;
    const float dx = ta->position.x - tb->position.x, dz = ta->position.z - tb->position.z;
    const float d = MATH_sqrt(dx * dx + dz * dz);
    // One tick per 100 units, at most 60. At 3000 units equal headings give 30 ticks; headings a
    // right angle apart give cos 45° * 30, cut to 21.
    const float ticks = d < 6000.0f ? 0.01f * d : 60.0f;
    const float h = CAngle::Magnitude(tb->heading - ta->heading) / 2.0f;
    const std::int32_t n = static_cast<std::int32_t>(MATH_cos(h) * ticks);
    out->position = CPuckPath::GetPosition(n, keepHeight);
    out->angle = CAngle(MATH_atan2(dx, dz)) - tb->heading;
    out->ticks = n;
}
