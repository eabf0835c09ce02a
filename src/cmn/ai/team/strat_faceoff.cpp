#include "cmn/ai/team/strat_faceoff.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/team/cpass.h"
#include "cmn/ai/team/cshoot.h"

std::int32_t AI_DrawPlay(Skater* s, int direction) {
    CAIObject* actor = AIOBJ_Get(s ? s->handle : -1);
    if (!actor)
        return -1;
    // The draw goes at once to the team-mate found in the recorded direction.
    PASS_Quick(actor, CAngle::Scale(direction & 7), 1);
    return PASS_GetCurrent().receiver;
}
