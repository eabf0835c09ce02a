/*
 * Runs one rendered frame and keeps the small state it needs between frames: the clock reading,
 * the clamped time step, the camera's view number and the marker point. RENDER_Frame advances the
 * time first, then queues the marker, updates the fader and hands play and detail settings to the
 * interface before the scene is drawn. An optional reflection pass precedes the main one, and the
 * front end, overlays and 2D layer go on top. The look-at helpers and RENDER_ShowIndicator stand
 * apart from that sequence.
 */
#include "cmn/render_zqgl/framerender.h"

#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/scenepasses.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/viewcam.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/threads/timesource.h"

#include <cstring>

namespace {

constexpr float kMinStep = 1.0f / 120.0f;
constexpr float kMaxStep = 0.1f;
constexpr int kLockFrameRate = 2; // entry of the performance switches

// Null means the game timer's real-time count is used.
CTimeSource* s_clock = nullptr;
bool s_havePrevious = false;
float s_previous = 0;
float s_step = kMinStep;

int s_viewNumber = 0;
bool s_markerOn = false;
CFVector3 s_marker{0, 0, 0};

float frameSeconds() {
    CTimeSource* clock = s_clock ? s_clock : &g_ZRVTimer.m_real;
    // A rate of zero or less is replaced by 1 to avoid dividing by it. A raw count of 1500 at 1000
    // units a second reads as 1.5 seconds.
    const float rate = clock->m_unitspersecond > 0 ? float(clock->m_unitspersecond) : 1.0f;
    return float(clock->GetRaw()) / rate;
}

// The first frame and a clock that went backwards both yield 1/120, and a stall of half a second
// yields 0.1. The step is thus never zero for code that divides by it.
void advanceFrameTime() {
    const float t = frameSeconds();
    float dt = s_havePrevious ? t - s_previous : 0.0f;
    dt = dt < kMinStep ? kMinStep : dt > kMaxStep ? kMaxStep : dt;
    s_previous = t; // unclamped: a stall is not paid back later
    s_havePrevious = true;
    s_step = dt;
}

// Views 0, 1, 2 and 9..55 follow the play: the marker is green there.
bool followsPlay(int view) {
    return (view >= 0 && view <= 2) || (view >= 9 && view <= 55);
}

constexpr float kRoofSpots[16][3] = {
    {-1000, 3660, -1000}, {-700, 3660, -1000}, {-500, 3660, -1000}, {-300, 3660, -1000},
    {-200, 3660, -1000},  {-100, 3660, -1000}, {100, 3660, 1000},   {200, 3660, 1000},
    {350, 3660, 1000},    {500, 3660, 1000},   {700, 3660, 1000},   {1000, 3660, 1000},
    {1000, 3660, 1000},   {1000, 3660, 1000},  {1000, 3660, 1000},  {1000, 3660, 1000}};

} // namespace

void RENDER_SetFrameClock(CTimeSource* clock) {
    s_clock = clock;
}

float RENDER_FrameTime() {
    return s_step;
}

void RENDER_ResetFrameTime() {
    s_havePrevious = false;
    s_previous = 0;
    s_step = kMinStep;
}

CFMatrix4 RENDER_LookAt(const CFVector3& eye, const CFVector3& target) {
    CFVector3 f(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    // When eye and target coincide there is no direction to normalise, so +z is taken as forward.
    if (f.Normalize() <= 0)
        f = CFVector3(0, 0, 1);
    CFVector3 r(f.z, 0, -f.x); // up x forward
    if (r.Normalize() <= 1e-6f)
        r = CFVector3(1, 0, 0);
    // Forward crossed with right. Looking along +z, right is (1, 0, 0) and this gives (0, 1, 0).
    const CFVector3 u(f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x);
    return CFMatrix4(r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, eye.x, eye.y, eye.z, 1);
}

CFMatrix4 RENDER_DeviceCameraTransform(const CFMatrix4& camera) {
    CFMatrix4 m = camera;
    for (int c = 0; c < 3; ++c)
        m.m[2][c] = -m.m[2][c];
    return m;
}

void RENDER_SetCameraViewNumber(int view) {
    s_viewNumber = view;
}

int RENDER_GetCameraViewNumber() {
    return s_viewNumber;
}

void RENDER_SetCameraMarker(const CFVector3& point) {
    s_markerOn = true;
    s_marker = point;
}

void RENDER_ClearCameraMarker() {
    s_markerOn = false;
}

void RENDER_CameraMarker() {
    if (!s_markerOn)
        return;
    // In replay mode 1 the marker shows whatever the tuning says; in other modes the indicators
    // switch can turn it off.
    if (CReplay::GetMode() != 1 && TUNING_GetInt(TUNING_INDICATORS, 1) == 0)
        return;
    const CFVector3 point(s_marker.x, 0.1f, s_marker.z);
    // The depth along the camera's forward row.
    if (RENDER_GetViewCamera().transform.InverseTransformPoint(point).z < 50.0f)
        return;
    const std::uint8_t green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    const float at[3] = {point.x, point.y, point.z};
    // This only queues the marker. A point behind the camera or less than 50 units ahead of it has
    // already been turned away.
    CHRDelayedPrim::AddReplayMarker(1.5f, at, 0, followsPlay(s_viewNumber) ? green : blue);
}

void RENDER_ShowIndicator(int actor, int spot) {
    CHRInterface* hr = CHRInterface::Get();
    if (!hr || spot < 0 || spot >= 16)
        return;
    // Takes the first light not in use and returns, so one call lights at most one. Lights already
    // shown are left as they are.
    for (int i = 0; i < 16; ++i) {
        if (hr->IsSpotLightShown(i))
            continue;
        const CFVector4 at{kRoofSpots[spot][0], kRoofSpots[spot][1], kRoofSpots[spot][2], 1};
        hr->PlaceSpotLight(i, at, actor, 0x80ffffffu, 0.1f, actor < 0 ? 48.0f : 192.0f, 0.67f);
        return;
    }
}

void RENDER_Frame() {
    const CHRSystemState* state = CHRSystemState::Get();
    if (!CRender::IsOpen() || !state || state->renderEnabled == 0)
        return;
    advanceFrameTime();
    const float dt = s_step;
    // Has to come before the scene is drawn, because the queue is emptied at the end of the frame.
    RENDER_CameraMarker();
    if (state->fader)
        state->fader->Update(dt);

    ISceneUpperPasses& upper = RENDER_UpperPasses();
    if (CHRInterface* hr = CHRInterface::Get()) {
        // These settings are refreshed before either pass, so the reflection and the main picture
        // are drawn from the same values.
        hr->livePlay = CReplay::GetMode() == 1 && !GAMESTATE_IsOutsidePlay();
        hr->menuOpen = upper.IsMenuOpen();
        const DetailFlags detail = CM_DetailFlags();
        std::memcpy(hr->detailFlags, detail.flag, sizeof hr->detailFlags);
        if (CRenderActorList* list = RENDER_GetActorList())
            list->lodFactor = detail.factor;
    }
    HockeyRenderScene* scene = RENDER_GetScene();
    if (scene && scene->reflection && scene->reflectionEnable > 0) {
        // The reflection has a begin and end pair of its own, closed before the main frame opens.
        CRender::BeginFrame(false);
        scene->Render(1);
        CRender::EndFrame(false);
    }
    CRender::BeginFrame(true);
    if (scene)
        scene->Render(0);
    upper.FrontEndBegin();
    if (upper.HasOverlayStep())
        upper.OverlayFrame(dt);
    upper.FrontEndEnd();
    R2D_Draw();
    CRender::EndFrame(true);

    // Entries that nothing drew, for instance because there is no scene, must not carry over and
    // fill the queues of the next frame.
    CHRDelayedPrim::Clear();
    // The frame rate lock from the tuning applies only while no session is active.
    if (!upper.IsSessionActive())
        CRender::SetTargetFrameRate(TUNING_GetInt(TUNING_PERFORMANCE, kLockFrameRate));
}
