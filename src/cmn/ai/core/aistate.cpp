#include "cmn/ai/core/aistate.h"

#include "cmn/ai/core/aituning.h"

namespace {
constexpr float kRate = 30.0f; // ticks per second
constexpr float kStartReference = 55.0f;
} // namespace

float CAISkateState::s_referenceTopSpeed = kStartReference;
float CAISkateState::s_hardBraking = 1.8f;
float CAISkateState::s_softBraking = kStartReference / (kRate * 2.75f);
float CAISkateState::s_hardAcceleration = kStartReference / (kRate * 0.85f);

void CAISkateState::SetSpeedConstants() {
    const float a = AITUNE_GetSideTopSpeed(0), b = AITUNE_GetSideTopSpeed(1);
    const float best = a > b ? a : b;
    s_referenceTopSpeed = best;
    s_hardBraking = 1.8f;
    s_softBraking = best / (kRate * 2.75f);
    s_hardAcceleration = best / (kRate * 0.85f);
}
