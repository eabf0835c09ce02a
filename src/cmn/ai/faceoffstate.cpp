#include "cmn/ai/faceoffstate.h"

#include "cmn/ai/matchstate.h"

namespace {
const FaceoffRecord& R() {
    return MATCH().faceoff;
}
} // namespace

bool FACEOFF_IsWaitingForDrop() {
    return R().phase >= 1 && R().phase <= 4;
}
std::int32_t FACEOFF_GetTicksSinceDrop() {
    return MATCH().framecounter - R().droptick;
}
std::int32_t FACEOFF_GetSpotKind() {
    return R().phase;
}
float FACEOFF_GetSpotX() {
    const std::int32_t col = R().column;
    return col >= 0 && col < 3 ? FACEOFF_SPOT_X[col] : 0.0f;
}
float FACEOFF_GetSpotZ() {
    const std::int32_t row = R().row;
    return row >= 0 && row < 5 ? FACEOFF_SPOT_Z[row] : 0.0f;
}

FaceoffSpot RULES_GetFaceoffSpot() {
    return FaceoffSpot{MATCH().faceoff.column, MATCH().faceoff.row};
}
