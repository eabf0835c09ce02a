#include "cmn/replay/presentcam.h"

#include "lib/platform/math/random.h"

namespace {
PresentationCamera gPresent;
} // namespace

void TasmorCameraSystem() {
    gPresent.started = 1;
    gPresent.current = 0;
    TASMOR_RefreshPreset();
}

bool TASMOR_Update(float) {
    return TASMOR_IsActive();
}

// No behaviour library is loaded, so no preset ever runs.
bool TASMOR_IsActive() {
    return false;
}

void TASMOR_SetHold(bool on) {
    gPresent.hold = on ? 1 : 0;
}

void TASMOR_RefreshPreset() {
    ++gPresent.refreshes;
}

void TASMOR_SelectPreset(std::int32_t preset, float blend) {
    gPresent.requested = preset;
    gPresent.blend = blend;
}

void TASMOR_SetShot(std::int32_t a, std::int32_t b) {
    gPresent.shotActors[0] = a;
    gPresent.shotActors[1] = b;
}

void TASMOR_SetFocus(std::int32_t mode, std::int32_t side) {
    gPresent.focusMode = mode;
    gPresent.focusSide = side;
}

bool TASMOR_Chance(std::int32_t percent) {
    return RAND_NextPresentation() % 100 < percent;
}

const float* TASMOR_OverridePoint() {
    return nullptr;
}

const PresentationCamera& TASMOR_State() {
    return gPresent;
}

PresentationCamera& TASMOR_Writable() {
    return gPresent;
}

void TASMOR_Reset() {
    gPresent = PresentationCamera();
}
