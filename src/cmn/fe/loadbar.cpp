#include "cmn/fe/loadbar.h"

#include "lib/platform/euler.h"
#include "lib/platform/synctask.h"
#include "lib/platform/window.h"

#include <new>
#include <numbers>

namespace {
CLoadBarCircle* g_instance = nullptr;
constexpr float kBarWidth = 208.0f;
constexpr float kBarHeight = 28.0f;
} // namespace

void LOADBAR_ComputeTransform(CFMatrix4* out, const LoadBarPlacement& placement, float screenWidth,
                              float screenHeight) {
    const float p = screenWidth / 640.0f;
    const float q = screenHeight / 480.0f;
    CFMatrix4 scale(placement.width / kBarWidth * p, 0, 0, 0, 0, placement.height / kBarHeight * q,
                    0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const CEulerAngles turn{0.0f, 0.0f, placement.turn == 1 ? std::numbers::pi_v<float> / 2 : 0.0f,
                            0};
    CFMatrix4 rotation;
    turn.ToMatrix(rotation);
    *out = scale.Multiply(rotation);
    out->m[3][0] = placement.centreX * p;
    out->m[3][1] = placement.centreY * q;
    out->m[3][2] = 0.0f;
    out->m[3][3] = 1.0f;
}

CLoadBarCircle::CLoadBarCircle(float screenWidth, float screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight) {
    LOADBAR_ComputeTransform(&transform_, placement_, screenWidth_, screenHeight_);
}

void CLoadBarCircle::Init(float screenWidth, float screenHeight) {
    // A second Init replaces the instance; the match start shuts the previous
    // one down first.
    delete g_instance;
    g_instance = new (std::nothrow) CLoadBarCircle(screenWidth, screenHeight);
}

void CLoadBarCircle::Shutdown() {
    SYNCTASK_remove(DrawTask);
    delete g_instance;
    g_instance = nullptr;
}

CLoadBarCircle* CLoadBarCircle::Get() {
    return g_instance;
}

void CLoadBarCircle::Start(const LoadBarPlacement* placement) {
    if (g_instance == nullptr)
        return;
    g_instance->scrollOffset_ = 0.0f;
    SetPlacement(placement);
    SYNCTASK_add(DrawTask, 2, 0);
}

void CLoadBarCircle::SetPlacement(const LoadBarPlacement* placement) {
    if (g_instance == nullptr || placement == nullptr)
        return;
    g_instance->placement_ = *placement;
    LOADBAR_ComputeTransform(&g_instance->transform_, *placement, g_instance->screenWidth_,
                             g_instance->screenHeight_);
}

void CLoadBarCircle::StopDrawing() {
    if (g_instance != nullptr)
        SYNCTASK_remove(DrawTask);
}

std::int32_t CLoadBarCircle::DrawTask(std::int32_t, std::int32_t) {
    if (g_instance != nullptr && WINDOW_exists())
        g_instance->DrawFrame();
    return 1;
}

void CLoadBarCircle::DrawFrame() {
    ++frames_;
    scrollOffset_ += kScrollSpeed;
    if (scrollOffset_ >= 256.0f)
        scrollOffset_ -= 256.0f;
}
