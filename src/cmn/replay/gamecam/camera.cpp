#include "cmn/replay/gamecam/camera.h"

#include "cmn/ai/events/cues.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/viewcam.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/cameras/scriptcams.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camhilight.h"
#include "cmn/replay/gamecam/camhold.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/replay/presentcam.h"
#include "cmn/replay/tasmornatives.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kBarsRate = 40.0f / 0.7f; // letterbox pixels per second
constexpr float kRigUnitsPerClock = 0.012f;
constexpr float kSettleUnits = 4.0f;

struct Cells {
    std::uint32_t* view = nullptr;
    const std::uint32_t* highlight = nullptr;
    const std::uint32_t* forced = nullptr;
    const std::uint32_t* mirror = nullptr;
};

CameraRow gRows[CM_ROWS];
CameraState gCamera;
Cells gCells;
CTimeSource* gClock = nullptr;
void (*gCallbacks[CM_MAX_KIND_CALLBACKS])() = {};
int gCallbackCount = 0;

bool ValidRow(std::int32_t row) {
    return row >= 0 && row < CM_ROWS;
}

// The camera natives' view of the scene: row 0's target points. The rig reads
// an actor at his neck; the natives' bones sit at their heights from it.
class NativesWorld final : public ITasmorWorld {
public:
    bool TargetPoint(int type, int bone, float puckHeight, float out[3]) override {
        CamRig rig = gRows[0].rig;
        rig.puckOffset = puckHeight;
        if (!RIG_World().TargetPoint(rig, type, out))
            return false;
        static constexpr float kFromNeck[4] = {-230, -30, 30, -70}; // origin, upback, head, midback
        if (type >= kTargetActorBase && bone >= 0 && bone < 4)
            out[1] += kFromNeck[bone];
        return true;
    }
    int ArenaFlag() override { return RENDER_GetArenaFlag(); }
};
NativesWorld gNativesWorld;

// The view the gameplay camera shows: the user's choice, 4 for choice 0,
// 5 without a choice or when coverage is forced.
int ChosenView() {
    if (!gCells.view || (gCells.forced && (*gCells.forced & 1)))
        return 5;
    const std::uint32_t v = *gCells.view;
    if (v == 0 || v >= CM_VIEWS)
        return 4;
    return int(v);
}

bool MirrorPreference() {
    return gCells.mirror && (*gCells.mirror & 1);
}

int PresetOf(int view) {
    switch (view) {
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
    case 9:
        return 2;
    case 5:
        return 1;
    case 11:
        return 5;
    default:
        return 0;
    }
}

// A look from the position at the target: rows right, up, forward and the
// position.
CFMatrix4 LookAt(const float eye[3], const float target[3]) {
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float len = MATH_sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (len < 1e-4f)
        f[0] = 0, f[1] = 0, f[2] = 1, len = 1;
    for (float& c : f)
        c /= len;
    // right = up x forward with up = (0, 1, 0); straight down picks +x.
    float r[3] = {f[2], 0, -f[0]};
    float rl = MATH_length2d(r[0], r[2]);
    if (rl < 1e-4f)
        r[0] = 1, r[2] = 0, rl = 1;
    r[0] /= rl, r[2] /= rl;
    const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2],
                        f[0] * r[1] - f[1] * r[0]};
    return CFMatrix4(r[0], r[1], r[2], 0, u[0], u[1], u[2], 0, f[0], f[1], f[2], 0, eye[0], eye[1],
                     eye[2], 1);
}

void RigUpdateStep(CameraRow& row) {
    const std::int32_t now = CM_CameraClock();
    if (row.flags & 1) {
        RIG_Update(row.rig, kSettleUnits);
        row.flags &= ~1u;
    }
    const std::int32_t elapsed = now - row.clock;
    const float s = float(elapsed) * kRigUnitsPerClock;
    row.clock = now;
    if (row.kind == kCamGameplay)
        CM_HighlightTick(std::int32_t(&row - gRows), elapsed);
    if (gCamera.hold != 1)
        RIG_Update(row.rig, s);
}

void EnterGameplay(int index) {
    CameraRow& row = gRows[index];
    row.rig.SetTargetMode(1);
    row.rig.primary = kTargetPuck;
    CM_ViewSelector(index, ChosenView(), false);
    row.rig.wordA &= ~(RigA::kBoneFromCamera | RigA::kBit26);
    row.rig.wordA |= RigA::kEase;
    if (index == 0) {
        RENDER_Mode(0);
        RENDER_SetCrowdFlashRate(0);
    }
    CM_DetailForGameplay(index, ChosenView());
}

void EnterShot(int index) {
    CameraRow& row = gRows[index];
    CamRig& rig = row.rig;
    CameraView view;
    CM_GetCameraView(0, &view);
    float dir[3] = {view.target[0] - view.position[0], view.target[1] - view.position[1],
                    view.target[2] - view.position[2]};
    const float len = MATH_sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    float ahead[3];
    for (int i = 0; i < 3; ++i)
        ahead[i] = view.position[i] + (len > 0 ? dir[i] / len * 100 : 0);
    rig.SetTargetMode(1);
    rig.primary = kTargetBlendStart;
    CM_ViewSelector(index, 0, false);
    RIG_SetCameraPosition(rig, view.position);
    rig.shot = 1;
    for (int i = 0; i < 3; ++i)
        rig.blendStart[i] = float(std::int32_t(ahead[i]));
    rig.SetAim(1);
    rig.SetTargetMode(1);
    rig.wordA |= RigA::kNoLookAhead;
    rig.fovBase = rig.fov = rig.fovIn = view.fov;
    RIG_Update(rig, kSettleUnits);
    RIG_SetupShot(rig, row.actors[0], row.actors[1]);
    RENDER_Mode(0);
}

void Enter(int index, int kind) {
    CameraRow& row = gRows[index];
    switch (kind) {
    case kCamGameplay:
        EnterGameplay(index);
        break;
    case kCamReplay:
        RIG_Reset(row.rig);
        RIG_SetZoom(row.rig, 50);
        CM_DetailForReplay(index);
        if (index == 0)
            RENDER_Mode(2);
        break;
    case kCamShot:
        EnterShot(index);
        break;
    case kCamObject:
        RIG_Reset(row.rig);
        RIG_SetZoom(row.rig, 50);
        CM_SetDetailWord(index, 0);
        CM_SetDetailWord(index, 1);
        RENDER_SetWideScreen(40, kBarsRate);
        if (index == 0)
            RENDER_Mode(1);
        break;
    case kCamPlain:
        RIG_Update(row.rig, kSettleUnits);
        break;
    default:
        break;
    }
}

void ApplyScreenEffect() {
    CHRInterface* hr = CHRInterface::Get();
    if (!hr)
        return;
    if (gCamera.effectOn) {
        hr->screenEffect = 1;
        hr->screenEffectMode = gCamera.effectMode;
        for (int i = 0; i < 4; ++i)
            hr->colour1[i] = std::uint8_t(gCamera.effectColour >> (8 * i));
        std::memcpy(hr->colour2, hr->colour1, 3);
        hr->colour2[3] = 36;
    } else if (!gCamera.effectPending) {
        hr->screenEffect = 0;
    }
    gCamera.effectPending = 0;
}

// Row 0's share of an automatic replay.
class ReplayCameras final : public AutoReplayCameras {
public:
    void FilmReplay(std::int32_t view, std::int32_t target) override {
        CM_SwitchToReplay(0);
        CM_ViewSelector(0, view, false);
        CamRig& rig = gRows[0].rig;
        rig.primary = target;
        rig.SetTargetMode(1);
        rig.shot = 1;
        if (rig.Aim() == 0)
            rig.SetAim(1);
        rig.wordA |= 1u << 22;
    }
    void FilmReplayFree() override {
        CM_SwitchToReplay(0);
        CamRig& rig = gRows[0].rig;
        rig.lookFactor = 0;
        rig.wordA &= ~(1u << 26);
    }
    void EndReplay(bool coverage) override {
        if (gRows[0].kind == kCamReplay)
            CM_SwitchOff(0);
        if (coverage)
            CM_GameplayCoverage(0);
    }
};
ReplayCameras gReplayCameras;

} // namespace

std::int32_t CM_CameraClock() {
    CTimeSource* clock = gClock ? gClock : &g_ZRVTimer.m_display;
    const std::int64_t raw = clock->GetRaw();
    const std::int64_t rate = clock->m_unitspersecond;
    return rate > 0 ? std::int32_t(raw * 10000 / rate) : std::int32_t(raw);
}

void CM_Setup(CTimeSource* clock) {
    gClock = clock;
    gCallbackCount = 0;
    gCells = Cells();
    gCamera = CameraState();
    const std::int32_t now = CM_CameraClock();
    for (int i = 0; i < CM_ROWS; ++i) {
        CameraRow& row = gRows[i];
        row = CameraRow();
        row.flags = std::uint32_t(i) << 1;
        row.clock = now;
        row.object = CM_GetCameraObject(i);
        RIG_Init(row.rig, i);
    }
    TRANS_Setup();
    CM_SaveCameraState();
    TASMOR_SetWorld(&gNativesWorld);
    EVAddChannelHandler(16, CM_MessageHandler);
    AUTOREPLAY_SetCameras(&gReplayCameras);
}

void CM_SetCamSettings(std::uint32_t* viewChoice, const std::uint32_t* highlight,
                       const std::uint32_t* forcedCoverage, const std::uint32_t* mirror) {
    gCells.view = viewChoice;
    gCells.highlight = highlight;
    gCells.forced = forcedCoverage;
    gCells.mirror = mirror;
}

void CM_SetCamSettings() {
    CM_Setup(nullptr);
    ShellSettings* s = SHELL_Settings();
    DetailSettings detail;
    const std::uint32_t cells[4] = {s->onplayArena, s->offplayArena, s->onplayPlayer,
                                    s->offplayPlayer};
    for (int i = 0; i < 4; ++i)
        detail.setting[i] = std::int32_t(std::min<std::uint32_t>(cells[i], 255));
    CM_SetDetailSettings(detail);
    CM_SetCamSettings(&s->camera, &s->breakAwayCam, &s->onPlayCams, &s->reverseCam);
}

void CM_TakeCues(const TickCues& cues) {
    for (const CueCamera& c : cues.Of<CueCamera>()) {
        if (c.call == CameraCall::GameplayCoverage)
            CM_GameplayCoverage(0);
        else
            gCamera.coverage = 1;
    }
    for (const CueFocus& c : cues.Of<CueFocus>())
        TASMOR_SetFocus(c.mode, c.side);
    for (const CueDirector& c : cues.Of<CueDirector>()) {
        if (c.call == DirectorCall::ClearGameplay)
            DIR_ClearGameplayCalled();
        else if (c.call == DirectorCall::StopScript)
            DIR_StopScript();
        else
            DIR_PlayHooks(static_cast<std::int32_t>(c.call));
    }
    CAutoReplayManager& replays = CAutoReplayManager::Get();
    CAutoReplayDirector& director = CAutoReplayDirector::Get();
    director.Observe();
    for (const CueReplay& c : cues.Of<CueReplay>()) {
        switch (c.call) {
        case ReplayCall::DirectorReset:
            CAutoReplayDirector::Get().Reset();
            break;
        case ReplayCall::Stoppage:
            replays.Stoppage();
            director.Stoppage();
            break;
        case ReplayCall::EndReplay:
            replays.EndReplay();
            break;
        case ReplayCall::Restart:
            replays.Cancel();
            replays.EndReplay();
            break;
        }
    }
    for (const CueSnapshot& c : cues.Of<CueSnapshot>()) {
        if (c.call == MSC_REPLAY_REWIND) {
            replays.Cancel();
            replays.EndReplay();
        } else if (c.call == MSC_RESET_DIRECTOR) {
            CAutoReplayDirector::Get().Reset();
        }
    }
}

void CM_GameplayCoverage(std::int32_t row) {
    if (!ValidRow(row))
        return;
    gCamera.coverage = 0;
    const CameraRow& r = gRows[row];
    if (r.kind == kCamGameplay && r.rig.View() == ChosenView())
        return;
    CM_SetKind(kCamGameplay, row);
    // A preset asked for without blend time takes effect at once.
    TASMOR_Update(0);
}

void CM_RequestView(std::int32_t view) {
    gCamera.pendingView = view;
}

void CM_Update() {
    gCamera.cutdone = 0;
    if (gCamera.pendingView >= 0) {
        if (gCells.view)
            *gCells.view = std::uint32_t(gCamera.pendingView);
        if (gRows[0].kind == kCamGameplay) {
            CM_SetKind(kCamOff, 0);
            CM_GameplayCoverage(0);
            gRows[0].flags |= 1;
        }
        gCamera.pendingView = -1;
    }
    for (CameraRow& row : gRows) {
        if (gCamera.menuFrozen)
            break;
        if (row.kind == kCamObject)
            row.clock = CM_CameraClock(); // the scripts' trajectory pass moves it
        else
            RigUpdateStep(row);
    }
    ApplyScreenEffect();
    CameraView view;
    CM_GetCameraView(0, &view);
    RENDER_SetViewCamera(view.transform, view.position, view.target, view.fov, view.roll);
}

void CM_SecondStep() {
    TRANS_Frame();
}

void CM_FreezeForMenu() {
    gCamera.menuFrozen = 1;
}

void CM_ReleaseMenuFreeze() {
    gCamera.menuFrozen = 0;
}

bool CM_CutDone() {
    return gCamera.cutdone != 0;
}

void CM_SetKind(std::int32_t kind, std::int32_t index) {
    if (!ValidRow(index) || kind < kCamOff || kind > kCamPlain)
        return;
    CameraRow& row = gRows[index];
    CamRig& rig = row.rig;
    if (row.kind != kCamOff && index == 0)
        CM_ClearEmphasis();
    // The leave handlers of kinds 0-3 and 5 aim bone targets at the neck
    // again; the neck is the only bone the rig reads.
    if (index == 0) {
        RENDER_SetLightMountRow(0);
        RENDER_SetWideScreen(0, kBarsRate);
    }
    for (RigChannel& c : rig.ch)
        if (c.mode == RigChannel::kHermite)
            c.mode = RigChannel::kSpring;
    rig.wordB &= ~RigB::kBlendRunning;
    rig.carrierSide = 0;
    if (kind == kCamOff || kind == kCamGameplay) {
        TASMOR_SetHold(kind == kCamOff);
        TASMOR_RefreshPreset();
    }
    if (kind == kCamShot || kind == kCamPlain)
        TRANS_End();
    if (kind != kCamOff)
        rig.presentation[0] = rig.presentation[1] = 0;
    CM_DestroyHighlight(index);
    row.highlight = 0;
    row.clock = CM_CameraClock();
    row.kind = kind;
    ++gCamera.kindChanges;
    Enter(index, kind);
    CM_RankDetail();
    for (int i = 0; i < gCallbackCount; ++i)
        gCallbacks[i]();
}

bool CM_RegisterKindCallback(void (*callback)()) {
    if (!callback || gCallbackCount >= CM_MAX_KIND_CALLBACKS)
        return false;
    gCallbacks[gCallbackCount++] = callback;
    return true;
}

void CM_TwoActorShot(std::int32_t row, std::int32_t a, std::int32_t b) {
    if (!ValidRow(row) || a < 0 || a > 46 || b < 0 || b > 46)
        return;
    gRows[row].actors[0] = std::uint8_t(a);
    gRows[row].actors[1] = std::uint8_t(b);
    CM_SetKind(kCamShot, row);
    gRows[row].rig.shot = 1;
    CM_Emphasise(a, 1.0f);
    CM_Emphasise(b, 1.0f);
    TASMOR_SetShot(a, b);
    TASMOR_SelectPreset(6, 0);
}

void CM_SwitchToReplay(std::int32_t row) {
    if (!ValidRow(row))
        return;
    if (gRows[1].kind != kCamOff)
        CM_SetKind(kCamOff, 1);
    CM_SetKind(kCamReplay, row);
}

void CM_SwitchOff(std::int32_t row) {
    if (ValidRow(row) && gRows[row].kind != kCamOff)
        CM_SetKind(kCamOff, row);
}

const float* CM_GetCamSettings(std::int32_t row) {
    return ValidRow(row) ? gRows[row].rig.target : nullptr;
}

void CM_GetCameraView(std::int32_t index, CameraView* view) {
    if (!view || !ValidRow(index))
        return;
    *view = CameraView();
    const CameraRow& row = gRows[index];
    // The scripts may remake their camera objects: ask for the current one.
    const CTrajectory* object = row.kind == kCamObject ? CM_GetCameraObject(index) : nullptr;
    if (object) {
        const CFMatrix4& m = object->output;
        view->transform = m;
        for (int i = 0; i < 3; ++i) {
            view->position[i] = m.m[3][i];
            view->target[i] = m.m[3][i] + m.m[2][i] * 100;
        }
        view->fov = row.rig.fov;
        if (const CameraScriptRecord* record = CM_GetScriptRecord(index)) {
            const CameraLensView lens = CM_EvaluateLens(*record, record->interpolation);
            view->fov = lens.fov;
            view->focus = lens.focus;
            view->farFocus = lens.farFocus;
            view->nearFocus = lens.nearFocus;
            view->farFocusValid = lens.farValid;
            view->nearFocusValid = lens.nearValid;
            view->roll = lens.roll;
        }
        return;
    }
    std::copy(row.rig.camera, row.rig.camera + 3, view->position);
    std::copy(row.rig.outTarget, row.rig.outTarget + 3, view->target);
    view->fov = row.rig.fov;
    // A running presentation preset films the main camera's view.
    float cells[7];
    if (index == 0 && TASMOR_CameraOutput(cells)) {
        std::copy(cells, cells + 3, view->position);
        std::copy(cells + 3, cells + 6, view->target);
        view->fov = cells[6];
    }
    view->transform = LookAt(view->position, view->target);
}

void CM_ViewSelector(std::int32_t index, std::int32_t viewType, bool mirror) {
    if (!ValidRow(index) || viewType < 0 || viewType >= CM_VIEWS)
        return;
    CamRig& rig = gRows[index].rig;
    TASMOR_SelectPreset(PresetOf(viewType), 0);
    RIG_SetupView(rig, viewType);
    rig.smoothing = 0;
    gCamera.activeRow = index;
    if (index == 0)
        RENDER_SetCameraViewNumber(viewType); // the frame's marker colour follows it
    if (mirror || MirrorPreference()) {
        rig.wordA ^= RigA::kMirrored;
        rig.offset[0] = -rig.offset[0];
        rig.boxMin[0] = -rig.boxMin[0];
        rig.boxMax[0] = -rig.boxMax[0];
        std::swap(rig.boxMin[0], rig.boxMax[0]);
        rig.yawCentre = -rig.yawCentre;
        rig.yawIn = -rig.yawIn;
    }
}

std::int32_t CM_NextView(std::int32_t view) {
    return view >= CM_VIEWS - 1 || view < 0 ? 0 : view + 1;
}

std::int32_t CM_PreviousView(std::int32_t view) {
    return view <= 0 || view >= CM_VIEWS ? CM_VIEWS - 1 : view - 1;
}

void CM_SetView(std::int32_t row, std::int32_t view, std::int32_t flag) {
    if (!ValidRow(row) || view < 0 || view >= CM_VIEWS)
        return;
    CM_ViewSelector(row, view, false);
    if (flag)
        CM_SettleRow(row);
}

void CM_SetTarget(std::int32_t row, std::int32_t type) {
    if (!ValidRow(row) || type < -1 || type >= kTargetTypes)
        return;
    CamRig& rig = gRows[row].rig;
    rig.primary = type;
    rig.SetTargetMode(1);
    rig.SetAim(1);
}

void CM_RequestRefresh() {
    CM_SettleRow(gCamera.activeRow);
}

void CM_SetOrbitReference() {
    const float* point = CM_GetCamSettings(0);
    for (int i = 0; i < 3; ++i)
        gCamera.orbitPoint[i] = point ? point[i] : 0.0f;
    gCamera.orbitReference = 1;
}

void CM_ClearOrbitReference() {
    gCamera.orbitReference = 0;
}

void CM_SetActiveCamMode(std::int32_t mode) {
    gRows[gCamera.activeRow].rig.smoothing = mode;
}

void CM_SetActiveTarget(std::int32_t type) {
    CamRig& rig = gRows[gCamera.activeRow].rig;
    rig.primary = type;
    rig.SetTargetMode(1);
    rig.SetAim(1);
}

void CM_MarkShot() {
    gRows[gCamera.activeRow].rig.shot = 1;
}

void CM_SetRigBit(int bit, bool on) {
    if (bit < 25 || bit > 27)
        return;
    CamRig& rig = gRows[gCamera.activeRow].rig;
    if (on)
        rig.wordA |= 1u << bit;
    else
        rig.wordA &= ~(1u << bit);
}

void CM_RequestScreenEffect(bool enable, std::int32_t mode, std::uint32_t colour) {
    gCamera.effectOn = enable ? 1 : 0;
    gCamera.effectPending = 1;
    if (enable) {
        gCamera.effectMode = mode;
        gCamera.effectColour = colour;
    }
}

void CM_SetCarrierSide(std::int32_t side) {
    for (CameraRow& row : gRows)
        if (row.kind == kCamGameplay)
            row.rig.carrierSide = float(side) * row.rig.carrierBase;
}

void CM_MessageHandler(std::int32_t id, void*, std::int32_t type, std::int32_t value) {
    float asFloat;
    std::memcpy(&asFloat, &value, sizeof asFloat);
    LensSettings& lens = RENDER_LensSettings();
    switch (type) {
    case 0:
        CM_RequestScreenEffect(true, 1, 98u | (1u << 8) | (1u << 16) | (1u << 24));
        break;
    case 1:
        CM_RequestScreenEffect(false, 1, 98u | (1u << 8) | (1u << 16) | (1u << 24));
        break;
    case 4:
    case 5:
        RENDER_ResetLensSettings();
        break;
    case 6:
        lens.focus = asFloat;
        break;
    case 7:
        lens.aperture = asFloat;
        break;
    case 8:
        lens.fov = asFloat;
        break;
    case 9:
        lens.scale = asFloat;
        break;
    case 10:
        lens.focusActor = id;
        break;
    default: // 2, 3 and 11 are the crowd's; the rest are ignored
        break;
    }
}

bool CM_HighlightPreference() {
    return gCells.highlight && (*gCells.highlight & 1);
}

const CameraRow& CM_Row(std::int32_t row) {
    return gRows[ValidRow(row) ? row : 0];
}

CamRig& CM_Rig(std::int32_t row) {
    return gRows[ValidRow(row) ? row : 0].rig;
}

const CameraState& CM_State() {
    return gCamera;
}

void CM_SettleRow(std::int32_t row) {
    if (ValidRow(row))
        gRows[row].flags |= 1;
}

void CM_SetHoldMode(std::int32_t mode) {
    gCamera.hold = mode;
}

void CM_Reset() {
    gClock = nullptr;
    gCallbackCount = 0;
    gCells = Cells();
    gCamera = CameraState();
    for (CameraRow& row : gRows)
        row = CameraRow();
    TRANS_Teardown();
    TASMOR_Reset();
    TASMOR_SetWorld(nullptr);
    CM_ResetHighlights();
    CM_ResetDetail();
    RIG_SetWorld(nullptr);
    RIG_SetFreeCameraLimits(false);
    AUTOREPLAY_SetCameras(nullptr);
}
