/*
 * Turns a sound's position into a distance level and a pan angle, and an impact's magnitude into a
 * strength. The listener and the camera mode are kept in globals, so both must be set before
 * AUDIO_Calc3DPan can give values that fit the current view. The crowd's "oh" has one pending
 * slot, and a delayed one is heard only if AUDIO_ServiceCrowdOh keeps being called until the delay
 * has run out.
 */
#include "cmn/audio/audiopan.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

struct Listener {
    float x = 0, y = 0, z = 0;
    float heading = 0;
};
Listener gListener;
int gCameraMode = 0;
bool gPlayLive = false;

struct PendingOh {
    int kind = 0;
    int intensity = 0;
    std::int32_t delay = 0; // ms, 0 when none
    std::int32_t start = 0; // the game timer's millisecond clock
};
PendingOh gOh;

std::int32_t nowMs() {
    return g_ZRVTimer.m_ms.Now();
}

// The slot's previous event is released before the slot is overwritten, so each kind holds one
// event at a time. A kind other than 0 or 1 plays nothing.
void playOh(int kind, int intensity) {
    const std::int32_t level = std::clamp(intensity, 0, 1000);
    if (kind == 1) {
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_OHHIGH));
        AUDIO_Slot(AUDIOSLOT_OHHIGH) = AUDIO_StartEvent(AUDIO_NAME("C_OHhigh_event"), &level, 1);
    } else if (kind == 0) {
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_OHLOW));
        AUDIO_Slot(AUDIOSLOT_OHLOW) = AUDIO_StartEvent(AUDIO_NAME("C_OHLow_Event"), &level, 1);
    }
}

} // namespace

void AUDIO_SetListener(const float position[3], float heading) {
    gListener = Listener{position[0], position[1], position[2], heading};
}

void AUDIO_SetListenerFromCamera(const float world[4][4]) {
    // Pan 0 lies along -z at heading 0: turn that onto the camera's z axis.
    const float heading = -MATH_atan2(-world[2][0], -world[2][2]);
    AUDIO_SetListener(world[3], heading);
}

void AUDIO_SetCameraMode(int mode, bool playLive) {
    gCameraMode = mode;
    gPlayLive = playLive;
}

void AUDIO_Calc3DPan(float x, float y, float z, int* distance, int* pan) {
    const float dx = gListener.x - x;
    const float dy = gListener.y - y;
    const float dz = gListener.z - z;
    // Both angles are 16-bit turns and the masks wrap negatives: at heading 0 a source on +x gives
    // a = -pi/2 and pan 16384, one on +z gives 32768.
    const std::int32_t h = MATH_roundtoint(gListener.heading / (2 * kPi) * 65535.0f) & 0xFFFF;
    const float a = MATH_atan2(dx, dz);
    const std::int32_t p = (MATH_roundtoint(-(a / kPi * 32768.0f)) - h) & 0xFFFF;
    // Five rink units make one step, so the limit of 1000 is reached at 5000 units, or at 10000
    // when halved below.
    std::int32_t d = MATH_roundtoint(std::sqrt(dx * dx + dy * dy + dz * dz)) / 5;
    if (gPlayLive && (gCameraMode == 2 || gCameraMode == 3))
        d /= 2;
    if (distance)
        *distance = std::clamp(d, 0, 1000);
    if (pan)
        *pan = p;
}

int AUDIO_ImpactVolume(int m, char kind) {
    if (!AUDIO_IsStarted())
        return 0;
    const float f = float(m);
    float x = 1.0f;
    switch (kind) {
    case 'M':
    case 'V':
    case 'z':
        x = f * 0.023255814f;
        break;
    case 'P':
        // A magnitude of 40 or less gives 0 and 90 gives full strength: 65 becomes 25 * 0.02 =
        // 0.5, so 500.
        x = std::max(f - 40, 0.0f) * 0.02f;
        break;
    case 'R':
        x = std::max(f - 50, 0.0f) * 0.022222223f;
        break;
    case '[':
        x = f * 0.011904762f;
        break;
    case '^':
        x = f * 0.025f;
        break;
    case '_':
    case '`':
        x = f * 0.014285714f;
        break;
    case 'h':
    case 'i':
        x = std::max(f - 15, 0.0f) * 0.018181818f;
        break;
    case 'j':
    case 'n':
    case 'u':
    case 'v':
        x = f * 0.02f;
        break;
    default: // ']' and letters without a rule
        return 1000;
    }
    return std::clamp(MATH_roundtoint(x * 1000.0f), 0, 1000);
}

void AUDIO_PlayCrowdOh(int kind, int intensity, std::int32_t delay) {
    if (delay != 0) {
        // A second delayed request replaces the one still waiting; an immediate one leaves it
        // waiting.
        gOh = PendingOh{kind, intensity, delay, nowMs()};
        return;
    }
    playOh(kind, intensity);
}

void AUDIO_ServiceCrowdOh() {
    if (gOh.delay != 0 && nowMs() - gOh.start > gOh.delay) {
        gOh.delay = 0;
        playOh(gOh.kind, gOh.intensity);
    }
}

void AUDIO_ResetCrowdOh() {
    gOh = PendingOh{};
    gOh.start = nowMs();
}
