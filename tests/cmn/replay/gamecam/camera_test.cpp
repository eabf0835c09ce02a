#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/director.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/presentcam.h"

#include "cmn/render_zqgl/hockeyscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The cameras' reader hands the director's and the replays' calls on.
TEST(CameraCues, CoverageDirectorAndReplaysFollowTheTicksCues) {
    CM_Reset();
    DIR_Reset();
    CAutoReplayManager::Init();
    CUE_Clear();
    CAutoReplayManager& replays = CAutoReplayManager::Get();
    replays.playing = replays.pending = 1;
    EXPECT_TRUE(MATCH_Replays().AutoReplayStoppable()); // its answer is installed
    const std::int32_t resets = CAutoReplayDirector::Get().resets;
    CUE_Post(CueCamera{CameraCall::Stoppage});
    CUE_Post(CueDirector{DirectorCall::Stoppage});
    CUE_Post(CueReplay{ReplayCall::Stoppage});
    CUE_Post(CueReplay{ReplayCall::DirectorReset});
    CUE_Post(CueReplay{ReplayCall::EndReplay});
    CM_TakeCues(CUE_Current());
    EXPECT_EQ(CM_State().coverage, 1);
    EXPECT_EQ(DIR_State().lasthook, static_cast<std::int32_t>(DirectorCall::Stoppage));
    EXPECT_EQ(replays.stoppages, 1);
    EXPECT_EQ(replays.playing, 0);
    EXPECT_EQ(replays.pending, 1);
    EXPECT_EQ(CAutoReplayDirector::Get().resets, resets + 1);
    EXPECT_FALSE(MATCH_Replays().AutoReplayStoppable());
    CUE_Clear();
    CUE_Post(CueCamera{CameraCall::GameplayCoverage});
    CUE_Post(CueSnapshot{MSC_REPLAY_REWIND, 0}); // a restore drops the request
    CUE_Post(CueFocus{1, -1});
    CM_TakeCues(CUE_Current());
    EXPECT_EQ(CM_State().coverage, 0);
    EXPECT_EQ(CM_Row(0).kind, kCamGameplay);
    EXPECT_EQ(TASMOR_State().focusMode, 1);
    EXPECT_EQ(TASMOR_State().focusSide, -1);
    EXPECT_EQ(replays.pending, 0);
    CAutoReplayManager::Release();
    EXPECT_FALSE(MATCH_Replays().AutoReplayStoppable());
    CUE_Clear();
    CM_Reset();
    DIR_Reset();
}

} // namespace

#include "cmn/render_zqgl/viewcam.h"
#include "lib/platform/threads/timesource.h"

#include <string>
#include <vector>

namespace {

// A puck at centre ice, two actors (handles 3 and 30) on either side of it
// along the rink, and a camera clock at 10000 per second.
class PuckAtCentre final : public IRigWorld {
public:
    bool TargetPoint(const CamRig&, int type, float out[3]) override {
        out[0] = out[1] = out[2] = 0;
        if (type == kTargetActorBase + 3 || type == kTargetActorBase + 30) {
            out[1] = 230;
            out[2] = type == kTargetActorBase + 3 ? -300.0f : 300.0f;
            return true;
        }
        return type == kTargetPuck;
    }
    float RinkHalfWidth() override { return 2064; }
    bool WideRink() override { return false; }
    bool ActorOnIce(int) override { return false; }
};

std::vector<std::string> gCalls;

class RowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CM_Reset();
        RENDER_ResetViewCamera();
        gCalls.clear();
        clock.SetRate(10000, 1);
        clock.SetTime(0);
        RIG_SetWorld(&world);
        CM_Setup(&clock);
        RIG_SetWorld(&world); // the set-up leaves the world alone; kept explicit
        CM_SetCamSettings(&view, &highlight, &forced, &mirror);
    }
    void TearDown() override {
        CM_Reset();
        RENDER_ResetViewCamera();
    }
    void Frame() {
        clock.AddTime(10000 / 60);
        CM_Update();
    }
    PuckAtCentre world;
    CTimeSource clock;
    std::uint32_t view = 4, highlight = 1, forced = 0, mirror = 0;
};

TEST(CameraViews, StepsWrapBothWays) {
    EXPECT_EQ(CM_NextView(26), 0);
    EXPECT_EQ(CM_PreviousView(0), 26);
    EXPECT_EQ(CM_NextView(CM_PreviousView(0)), 0);
    EXPECT_EQ(CM_NextView(12), 13);
    EXPECT_EQ(CM_PreviousView(13), 12);
}

TEST_F(RowsTest, GameplayCoverageShowsTheChosenViewOnce) {
    CM_GameplayCoverage(0);
    EXPECT_EQ(CM_Row(0).kind, kCamGameplay);
    EXPECT_EQ(CM_Rig(0).View(), 4);
    const std::int32_t changes = CM_State().kindChanges;
    CM_GameplayCoverage(0); // already showing: nothing
    EXPECT_EQ(CM_State().kindChanges, changes);
    // A choice of 0 shows 4, forced coverage 5, another choice itself.
    struct Case {
        std::uint32_t choice, forced;
        int view;
    };
    for (const Case& c : {Case{0, 0, 4}, Case{2, 1, 5}, Case{11, 0, 11}}) {
        view = c.choice, forced = c.forced;
        CM_GameplayCoverage(0);
        EXPECT_EQ(CM_Rig(0).View(), c.view) << c.choice;
    }
}

TEST_F(RowsTest, ViewRequestsWaitForTheNextUpdate) {
    CM_SetKind(kCamReplay, 0);
    CM_RequestView(2);
    Frame();
    EXPECT_EQ(view, 2u);                   // stored as the user's choice
    EXPECT_EQ(CM_Row(0).kind, kCamReplay); // but nothing switched
    CM_GameplayCoverage(0);
    EXPECT_EQ(CM_Rig(0).View(), 2);
    CM_RequestView(3);
    EXPECT_EQ(CM_Rig(0).View(), 2);
    Frame();
    EXPECT_EQ(CM_Row(0).kind, kCamGameplay);
    EXPECT_EQ(CM_Rig(0).View(), 3);
    EXPECT_EQ(CM_Row(0).flags & 1, 0u); // the settling update ran
}

TEST_F(RowsTest, KindChangesRunLeaveEnterThenTheCallbacksInOrder) {
    CM_GameplayCoverage(0);
    CM_Rig(0).ch[kChYaw].StartHermite(1, 0, 100);
    CM_Rig(0).carrierSide = 250;
    static auto record = [](const char* name) {
        const CameraRow& row = CM_Row(0);
        gCalls.push_back(std::string(name) + " kind " + std::to_string(row.kind) + " fov " +
                         std::to_string(int(row.rig.fov * 1000)) + " hermite " +
                         std::to_string(row.rig.ch[kChYaw].mode == RigChannel::kHermite) +
                         " side " + std::to_string(int(row.rig.carrierSide)));
    };
    ASSERT_TRUE(CM_RegisterKindCallback([] { record("first"); }));
    ASSERT_TRUE(CM_RegisterKindCallback([] { record("second"); }));
    for (int i = 2; i < CM_MAX_KIND_CALLBACKS; ++i)
        ASSERT_TRUE(CM_RegisterKindCallback([] {}));
    EXPECT_FALSE(CM_RegisterKindCallback([] { record("sixth"); }));
    CM_SwitchToReplay(0);
    // Both callbacks after the enter handler (zoom 50: 0.4237 rad), after the
    // leave steps ended the Hermite blend and the carrier lead.
    const std::vector<std::string> want = {"first kind 2 fov 423 hermite 0 side 0",
                                           "second kind 2 fov 423 hermite 0 side 0"};
    EXPECT_EQ(gCalls, want);
    EXPECT_EQ(TASMOR_State().hold, 0); // kind 1 cleared it earlier; kind 2 leaves it
    CM_SwitchOff(0);
    EXPECT_EQ(TASMOR_State().hold, 1);
    EXPECT_EQ(gCalls.size(), 4u);
    CM_SwitchOff(0); // already off: no change, no callbacks
    EXPECT_EQ(gCalls.size(), 4u);
}

TEST_F(RowsTest, UpdateHandsTheViewToTheScene) {
    CM_GameplayCoverage(0);
    for (int i = 0; i < 120; ++i)
        Frame();
    const RenderViewCamera& scene = RENDER_GetViewCamera();
    EXPECT_GE(scene.updates, 120);
    EXPECT_EQ(scene.eye[0], CM_Rig(0).camera[0]);
    EXPECT_GE(scene.eye[1], 50.0f);
    EXPECT_NEAR(scene.fov, CM_Rig(0).fov, 1e-6f);
    // The transform looks from the eye towards the target.
    const CFMatrix4& m = scene.transform;
    float dir[3] = {scene.target[0] - scene.eye[0], scene.target[1] - scene.eye[1],
                    scene.target[2] - scene.eye[2]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.m[2][i], dir[i] / len, 1e-4f) << i;
        EXPECT_EQ(m.m[3][i], scene.eye[i]);
    }
    EXPECT_GT(m.m[1][1], 0.0f); // upright
}

TEST_F(RowsTest, FreeCameraRanges) {
    CM_GameplayCoverage(0);
    for (int i = 0; i < 30; ++i)
        Frame();
    // Zoom in and out far past the ends.
    CM_MoveFreeCamera(5, -100000, 0);
    EXPECT_FLOAT_EQ(CM_Rig(0).fov, 0.3887f);
    CM_MoveFreeCamera(5, 100000, 0);
    EXPECT_FLOAT_EQ(CM_Rig(0).fov, 0.013025f);
    // Dolly to both ends of [300, 4000] from the target.
    auto distance = [] {
        const CamRig& r = CM_Rig(0);
        const float d[3] = {r.camera[0] - r.target[0], r.camera[1] - r.target[1],
                            r.camera[2] - r.target[2]};
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    CM_MoveFreeCamera(7, 100000, 0);
    EXPECT_NEAR(distance(), 300.0f, 0.5f);
    CM_MoveFreeCamera(7, -100000, 0);
    EXPECT_NEAR(distance(), 4000.0f, 0.5f);
    // Moving down never takes the camera below 50.
    CM_MoveFreeCamera(3, 100, -100000);
    EXPECT_EQ(CM_Rig(0).camera[1], 50.0f);
    // The pick step backs off and stays inside the rink.
    CM_MoveFreeCamera(6, 100000, 0);
    EXPECT_LE(std::fabs(CM_Rig(0).camera[0]), 2064.0f - 200 + 0.01f);
    EXPECT_LE(std::fabs(CM_Rig(0).camera[2]), 4600.0f + 0.01f);
}

TEST_F(RowsTest, TwoActorShotFramesThePairFromBeside) {
    CM_GameplayCoverage(0);
    for (int i = 0; i < 30; ++i)
        Frame();
    CM_TwoActorShot(0, 3, 30);
    EXPECT_EQ(CM_Row(0).kind, kCamShot);
    EXPECT_EQ(TASMOR_State().requested, 6);
    EXPECT_EQ(TASMOR_State().shotActors[1], 30);
    for (int i = 0; i < 240; ++i)
        Frame();
    const CamRig& rig = CM_Rig(0);
    // Aimed at the pair's midpoint, from beside the line between them.
    EXPECT_NEAR(rig.target[2], 0.0f, 1.0f);
    EXPECT_GT(std::fabs(rig.camera[0]), 600.0f);
    EXPECT_LT(std::fabs(rig.camera[2]), 200.0f);
    EXPECT_GE(rig.camera[1], 50.0f);
    EXPECT_NEAR(std::fabs(rig.yaw), 3.14159f / 2, 0.1f);
    // Bad handles are refused.
    CM_TwoActorShot(0, 3, 47);
    CM_TwoActorShot(0, -1, 3);
    EXPECT_EQ(CM_Row(0).actors[1], 30);
}

TEST_F(RowsTest, ScreenEffectAndLensMessages) {
    CM_MessageHandler(7, nullptr, 0, 0);
    EXPECT_EQ(CM_State().effectOn, 1);
    EXPECT_EQ(CM_State().effectMode, 1);
    EXPECT_EQ(CM_State().effectColour, 0x01010162u);
    float aperture = 3.5f;
    std::int32_t bits;
    std::memcpy(&bits, &aperture, sizeof bits);
    CM_MessageHandler(7, nullptr, 7, bits);
    EXPECT_EQ(RENDER_LensSettings().aperture, 3.5f);
    CM_MessageHandler(12, nullptr, 10, 0);
    EXPECT_EQ(RENDER_LensSettings().focusActor, 12);
    CM_MessageHandler(0, nullptr, 4, 0);
    EXPECT_EQ(RENDER_LensSettings().aperture, 2.0f);
    EXPECT_EQ(RENDER_LensSettings().focusActor, -1);
    CM_MessageHandler(0, nullptr, 1, 0);
    EXPECT_EQ(CM_State().effectOn, 0);
}

} // namespace

namespace {

// An automatic replay films through row 0: the replay camera from the kind's
// view, aimed at its actor, set up as a shot; at its end the row leaves the
// replay camera and, as the request asks, the gameplay coverage comes back.
TEST_F(RowsTest, AnAutomaticReplayFilmsThroughRowZeroAndGivesItBack) {
    CM_GameplayCoverage(0);
    CM_SetKind(kCamShot, 1);
    CAutoReplayManager::Init();
    CAutoReplayManager& manager = CAutoReplayManager::Get();
    AutoReplayRequest request(2); // kind 2: view 17 on the second actor
    request.eventTime = 20000;
    request.actors[0] = 3;
    request.actors[1] = 30;
    request.flags = 1;
    manager.Start(&request);
    ASSERT_EQ(request.PlayStep(manager.step), 1);
    EXPECT_EQ(CM_Row(0).kind, kCamReplay);
    EXPECT_EQ(CM_Row(1).kind, kCamOff);
    EXPECT_EQ(CM_Rig(0).View(), 17);
    EXPECT_EQ(CM_Rig(0).primary, 30 + 9);
    EXPECT_EQ(CM_Rig(0).TargetMode(), 1);
    EXPECT_EQ(CM_Rig(0).shot, 1);
    EXPECT_NE(CM_Rig(0).wordA & (1u << 22), 0u);
    EXPECT_EQ(TASMOR_State().requested, 16);
    manager.EndReplay();
    EXPECT_EQ(manager.playing, 0);
    EXPECT_EQ(CM_Row(0).kind, kCamGameplay);
    EXPECT_EQ(CM_Rig(0).View(), 4);
    EXPECT_EQ(request.flags & 1u, 0u);
    // Without the flag the row is only switched off.
    AutoReplayRequest plain(1);
    plain.actors[0] = 3;
    manager.Start(&plain);
    plain.PlayStep(manager.step);
    EXPECT_EQ(CM_Rig(0).View(), 16);
    EXPECT_EQ(CM_Rig(0).primary, 3 + 9);
    manager.EndReplay();
    EXPECT_EQ(CM_Row(0).kind, kCamOff);
    CAutoReplayManager::Release();
}

} // namespace

#include "cmn/replay/gamecam/camhilight.h"

namespace {

int gReleased = 0;
void Released(void* argument) {
    gReleased += *static_cast<int*>(argument);
}

TEST_F(RowsTest, HighlightsZoomHoldAndBlendBack) {
    CM_GameplayCoverage(0);
    Frame();
    const float base = CM_Rig(0).fovBase;
    int token = 1;
    gReleased = 0;
    // Type 1 jumps (no zoom-in blend) to half the base, holds 1 unit, then
    // blends back over 20000 / 83 rig units.
    CamHilight* h = CM_CreateHighlight(0, 1, Released, &token);
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(CM_Rig(0).fov, base / 2);
    EXPECT_EQ(CM_CreateHighlight(0, 2, nullptr, nullptr), nullptr); // one at a time
    Frame();
    EXPECT_EQ(CM_GetHighlight(0), nullptr);
    EXPECT_EQ(gReleased, 1);
    EXPECT_EQ(CM_Rig(0).ch[kChFov].mode, RigChannel::kHermite);
    EXPECT_NEAR(CM_Rig(0).ch[kChFov].duration, 20000.0f / 83, 1e-3f);
    for (int i = 0; i < 200; ++i)
        Frame();
    EXPECT_NEAR(CM_Rig(0).fov, base, 1e-4f);

    // The preference off refuses the types that obey it, never type 6.
    highlight = 0;
    EXPECT_EQ(CM_HighlightByScript(2, nullptr, nullptr), nullptr);
    h = CM_HighlightByScript(6, Released, &token);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->countdown, 999999 + 16600);
    // A kind change ends it, with its callback.
    CM_SetKind(kCamReplay, 0);
    EXPECT_EQ(CM_GetHighlight(0), nullptr);
    EXPECT_EQ(gReleased, 2);
    // Only the gameplay camera takes a highlight.
    EXPECT_EQ(CM_CreateHighlight(0, 6, nullptr, nullptr), nullptr);
}

} // namespace

#include "cmn/replay/cameras/scriptcams.h"

namespace {

// The coverage highlight: row 0 back on the gameplay camera with highlight 6
// even with the preference off, its target blending to the presentation
// point over 120 rig units.
TEST_F(RowsTest, TheCoverageHighlightZoomsOnTheGameplayCamera) {
    highlight = 0;
    CM_SetKind(kCamReplay, 0);
    CamHilight* h = CM_CoverageHighlight();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 6);
    EXPECT_EQ(CM_Row(0).kind, kCamGameplay);
    const CamRig& rig = CM_Rig(0);
    EXPECT_EQ(rig.primary, 8);
    EXPECT_EQ(rig.TargetMode(), 2);
    EXPECT_EQ(rig.blendDuration, 120.0f);
    EXPECT_NE(rig.wordB & RigB::kBlendRunning, 0u);
    EXPECT_EQ(CM_CoverageHighlight(), nullptr) << "one highlight at a time";
}

// An object camera takes its lens from the script camera's record at the
// record's key time: zoom 0 is 0.8345 rad, 1 is 0.013025 rad, beyond is
// clamped; the far and near focus count on their own side of the focus.
TEST_F(RowsTest, AnObjectCameraTakesItsLensFromTheScriptRecord) {
    CM_SetKind(kCamObject, 0);
    CameraScriptRecord* record = CM_GetScriptRecord(0);
    ASSERT_NE(record, nullptr);
    const struct {
        float zoom, zoomRate, t, fov;
    } zooms[] = {
        {0, 0, 0, 0.8345f},  {1, 0, 0, 0.013025f},    {3, 0, 0, 0.013025f},
        {-1, 0, 0, 0.8345f}, {0, 2, 0.5f, 0.013025f}, {0.5f, 0, 0, 0.20260f},
    };
    for (const auto& z : zooms) {
        *record = CameraScriptRecord();
        record->lens[0].value = z.zoom;
        record->lens[0].rate = z.zoomRate;
        record->interpolation = z.t;
        CameraView view;
        CM_GetCameraView(0, &view);
        EXPECT_NEAR(view.fov, z.fov, 1e-4f) << z.zoom << " " << z.zoomRate << " " << z.t;
    }
    const struct {
        float focus, far, near;
        std::uint8_t farValid, nearValid;
    } focuses[] = {
        {500, 800, 200, 1, 1},
        {500, 400, 600, 0, 0},
        {-5, 800, 200, 0, 0},
        {500, -1, -1, 0, 0},
    };
    for (const auto& f : focuses) {
        *record = CameraScriptRecord();
        record->lens[1].value = f.focus;
        record->lens[2].value = f.far;
        record->lens[3].value = f.near;
        record->lens[4].value = 0.25f;
        CameraView view;
        CM_GetCameraView(0, &view);
        EXPECT_EQ(view.farFocusValid, f.farValid) << f.focus << " " << f.far;
        EXPECT_EQ(view.nearFocusValid, f.nearValid) << f.focus << " " << f.near;
        EXPECT_EQ(view.focus, f.focus);
        EXPECT_EQ(view.roll, 0.25f);
    }
}

} // namespace

#include "cmn/render_zqgl/lighttraj.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/gamecam/camhold.h"
#include "cmn/replay/transition.h"

namespace {

// A script's hold of a light while the pause menu runs.
class ScriptLight final : public CTrajectoryController {
public:
    void OnDetach() override {}
};

// The pause menu's instant replay holds the cameras and its free camera
// moves row 0 by hand; leaving puts back the shot, the detail words, the
// emphasised actors and a light a script took meanwhile.
TEST_F(RowsTest, TheHoldAndItsReleaseRestoreTheCameras) {
    ASSERT_NE(CHRSystemState::Create(), nullptr);
    CLightTrajectory* light = RENDER_GetLightTraj(2);
    CLightMountController* mount = RENDER_GetLightMount(2);
    ASSERT_TRUE(light && mount);
    ASSERT_EQ(light->controller, mount);
    light->channel.key[0] = {0.5f, 0.25f, 0.125f, 1};
    CM_TwoActorShot(0, 3, 30);
    CM_GameplayCoverage(1);
    CM_SetDetailWord(0, 0x21);
    CM_Emphasise(7, 0.5f); // after the shot's two
    TRANS_SetPreloadHint(12);

    CM_HoldCamera();
    EXPECT_EQ(CM_State().hold, 1);
    EXPECT_EQ(CM_Row(1).kind, kCamOff);
    EXPECT_EQ(TRANS_PreloadHint(), 0);
    CM_HoldCamera(); // held already: nothing
    // The free camera on top of it, and a script takes the light.
    CM_FreeCamera();
    EXPECT_EQ(CM_State().hold, 2);
    EXPECT_EQ(CM_Row(0).kind, kCamOff);
    ScriptLight script;
    script.SetTrajectory(light);
    light->channel.key[0] = {1, 1, 1, 1};
    CM_ClearEmphasis();
    CM_SetDetailWord(0, 0);

    CM_LeaveFreeCamera();
    EXPECT_EQ(CM_State().hold, 0);
    EXPECT_EQ(CM_Row(0).kind, kCamShot);
    EXPECT_EQ(CM_Row(0).actors[0], 3);
    EXPECT_EQ(CM_Row(0).actors[1], 30);
    EXPECT_NE(CM_Row(0).flags & 1u, 0u) << "the shot settles at its next update";
    EXPECT_EQ(CM_Row(1).kind, kCamOff) << "row 1 was off when the state was saved";
    EXPECT_EQ(CM_Detail().word[0], 0x21u);
    // The saved list came back after the shot emphasised its two again.
    ASSERT_EQ(CM_Detail().emphasised, 3);
    EXPECT_EQ(CM_EmphasisEntry(0), 3);
    EXPECT_EQ(CM_EmphasisEntry(2), 7);
    EXPECT_EQ(light->controller, mount);
    EXPECT_EQ(light->channel.key[0].x, 0.5f);
    EXPECT_EQ(light->channel.key[0].z, 0.125f);
    CHRSystemState::Destroy();
}

} // namespace
