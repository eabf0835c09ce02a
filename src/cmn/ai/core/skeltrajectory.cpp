#include "cmn/ai/core/skeltrajectory.h"

#include "cmn/render_zqgl/skeleton/zrvskel.h"

void CSkelTrajectory::GetBonePosition(int probe, CFVector4* out, int probeSide) const {
    FEACTOR_GetBonePositions(out, &probe, 1, handle, probeSide);
    out->w = 1.0f;
}
