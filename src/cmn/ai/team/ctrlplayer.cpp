#include "cmn/ai/team/ctrlplayer.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"

void CONTROL_UpdatePlayer(CAIObject*) {}

CAIObject* PLAYERCTL_FindMateInDirection(const CAIObject* actor, CAngle direction, bool wide) {
    if (!actor)
        return nullptr;
    const std::int32_t steps = wide ? 7 : AI_GetTuning().passassist;
    const CFVector3 from = AIOBJ_GetPosition(actor);
    float tolerance = 0;
    for (std::int32_t i = 0; i < steps && i < 16; ++i) {
        tolerance += 10.0f * kAngleDegree;
        if (CAIObject* p = AIUTIL_FindNearestPlayer(actor, from, actor->team, 9600.0f * 9600.0f,
                                                    tolerance, direction, true, 112896.0f))
            return p;
    }
    return nullptr;
}
