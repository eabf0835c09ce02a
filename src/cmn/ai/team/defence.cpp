/*
 * Answers a facing question about two skaters and gives a defender his tick, which does nothing
 * without an actor, while the clock is stopped, or when a controller (0 up) drives him.
 */
#include "cmn/ai/team/defence.h"

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/movedispatch.h"
#include "cmn/ai/match/clock.h"
#include "lib/platform/math/angle.h"

bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b) {
    if (!a || !b)
        return false;
    const CAngle toA = AIUTIL_AngleBetween(b, a);
    return CAngle::Magnitude(toA - AIOBJ_GetFacing(b)) <= kAnglePi / 4;
}

void DEFENCE_RunDefenderTactic(CPlayerRole* role) {
    tCanSkate* a = role ? role->actor : nullptr;
    if (!a || CLOCK_IsStopped() || a->controller >= 0)
        return;
    AIOBJ_StopFacingPuck(a);
}
