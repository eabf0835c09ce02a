#include "cmn/ai/team/defence.h"

#include "cmn/ai/core/aiutil.h"
#include "lib/platform/math/angle.h"

bool DEFENCE_IsInFacing(const CAIObject* a, const CAIObject* b) {
    if (!a || !b)
        return false;
    const CAngle toA = AIUTIL_AngleBetween(b, a);
    return CAngle::Magnitude(toA - AIOBJ_GetFacing(b)) <= kAnglePi / 4;
}

bool DEFENCE_MayChase(const Skater* s) {
    return s != nullptr;
}
