#include "cmn/ai/core/aistate.h"

#include "cmn/ai/core/aituning.h"

namespace {
constexpr float kTicksPerSecond = 30.0f;
constexpr float kStartReference = 55.0f;
} // namespace

float CAISkateState::s_ReferenceTopSpeed = kStartReference;
float CAISkateState::s_HardBraking = 1.8f;
float CAISkateState::s_SoftBraking = kStartReference / (kTicksPerSecond * 2.75f);
float CAISkateState::s_HardAcceleration = kStartReference / (kTicksPerSecond * 0.85f);

void CAISkateState::SetReference(float reference) {
    s_ReferenceTopSpeed = reference;
    s_HardBraking = 1.8f;
    s_SoftBraking = reference / (kTicksPerSecond * 2.75f);
    s_HardAcceleration = reference / (kTicksPerSecond * 0.85f);
}

void CAISkateState::SetSpeedConstants() {
    const float a = AITUNE_GetSideTopSpeed(0), b = AITUNE_GetSideTopSpeed(1);
    SetReference(a > b ? a : b);
}
