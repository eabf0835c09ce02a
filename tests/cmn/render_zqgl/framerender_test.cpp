// One frame of the loaded scene on the null device: the frame-time clamp,
// the letterbox bars, the reflection pass before the main pass, the delayed
// queues, the camera marker and the render-enabled switch.
#include "scene_fixture.h"

#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/arenaeffects.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/playerlight.h"
#include "cmn/render_zqgl/scenepasses.h"
#include "cmn/render_zqgl/screenfx.h"
#include "cmn/render_zqgl/widescreen.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The upper passes, recording which pass each main-pass call came in.
class RecordingPasses final : public ISceneUpperPasses {
public:
    void FrontEndBegin() override { calls.push_back("begin"); }
    void FrontEndEnd() override { calls.push_back("end"); }
    bool HasOverlayStep() override { return overlays; }
    void OverlayFrame(float dt) override {
        calls.push_back("overlays");
        overlayDt = dt;
    }
    void DrawTransition(CRenderViewPort*) override {
        calls.push_back("transition " + std::to_string(RENDER_GetScene()->pass));
    }
    void OverlayFadeCheck(CRenderViewPort*) override {
        calls.push_back("fade " + std::to_string(RENDER_GetScene()->pass));
    }
    std::vector<std::string> calls;
    bool overlays = true;
    float overlayDt = 0;
};

// Records the pass and how far the device log had come each time it is drawn.
class PassProbe final : public CRenderObj {
public:
    explicit PassProbe(const std::vector<std::string>* log) : log_(log) {}
    void Render() override { seen.push_back({RENDER_GetScene()->pass, log_->size()}); }
    struct Seen {
        int pass;
        std::size_t at;
    };
    std::vector<Seen> seen;

private:
    const std::vector<std::string>* log_;
};

class FrameRender : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        StartUp();
        ASSERT_TRUE(RMLoad(prefs)) << Printed();
        clock.SetRate(1000, 1); // milliseconds
        RENDER_SetFrameClock(&clock);
        RENDER_SetUpperPasses(&passes);
        CReplay::SetMode(1);
    }
    void TearDown() override {
        RENDER_SetUpperPasses(nullptr);
        CReplay::SetMode(0);
        SceneFixture::TearDown();
    }
    // A frame at time ms; the device calls it made.
    std::vector<std::string> FrameAt(int ms) {
        clock.SetTime(ms);
        gfx->log.clear();
        RENDER_Frame();
        return gfx->log;
    }
    static int Count(const std::vector<std::string>& log, const std::string& line,
                     std::size_t from = 0, std::size_t to = ~std::size_t(0)) {
        int n = 0;
        for (std::size_t i = from; i < log.size() && i < to; ++i)
            n += log[i] == line;
        return n;
    }
    CTimeSource clock;
    RecordingPasses passes;
};

constexpr const char* kQuad = "DrawPrimitiveUP 5 2 16";
constexpr const char* kTexturedQuad = "DrawPrimitiveUP 5 2 24";

TEST_F(FrameRender, TheFrameStepIsClampedBetweenAHundredTwentiethAndATenth) {
    const struct {
        int ms;
        float step;
    } frames[] = {{1000, 1.0f / 120}, // the first frame has no previous one
                  {1500, 0.1f},       // a stall advances the effects by 0.1 s
                  {1501, 1.0f / 120}, {1502, 1.0f / 120}, {1532, 0.03f},
                  {1400, 1.0f / 120}}; // a clock set back never runs time backwards
    for (const auto& f : frames) {
        FrameAt(f.ms);
        // Seconds as floats: a millisecond difference carries their rounding.
        EXPECT_NEAR(RENDER_FrameTime(), f.step, 1e-6) << f.ms;
        EXPECT_EQ(passes.overlayDt, RENDER_FrameTime()) << f.ms;
    }
    // The bars fade by the clamped step: 0.5 s at 100 per second moves them 10.
    RENDER_SetWideScreen(60, 100);
    FrameAt(1900);
    EXPECT_FLOAT_EQ(CHRSystemState::Get()->fader->current, 10.0f);
}

TEST_F(FrameRender, LetterboxBarsAreTwoBlackQuadsOnlyWhileTheirHeightIsAboveZero) {
    FrameAt(0);
    const int without = Count(FrameAt(100), kQuad);
    RENDER_SetWideScreen(60, 0); // rate 0: the next update jumps to 60
    const int with = Count(FrameAt(200), kQuad);
    EXPECT_EQ(CHRInterface::Get()->GetWideScreenBarHeight(), 60);
    EXPECT_EQ(with, without + 2);
}

TEST_F(FrameRender, TheReflectionPassRunsFirstWithoutTintBarsTransitionOrOverlays) {
    HockeyRenderScene* scene = RENDER_GetScene();
    CHRScene* root = RENDER_GetRootScene();
    CRenderViewPort reflection(0, 0, 800, 600, 25, 24000, RENDER_GetCamera(), root);
    scene->reflection = &reflection;
    scene->reflectionEnable = 1;
    PassProbe probe(&gfx->log);
    root->AppendTo(CHRScene::kTransparent, &probe); // after the tint
    CHRInterface* hr = CHRInterface::Get();
    hr->screenEffect = 1;
    hr->screenEffectMode = 1; // the textured full-screen quad
    RENDER_SetWideScreen(60, 0);
    FrameAt(0);
    gfx->log.clear();
    probe.seen.clear();
    passes.calls.clear();
    RENDER_Frame();

    ASSERT_EQ(probe.seen.size(), 2u);
    EXPECT_EQ(probe.seen[0].pass, 1);
    EXPECT_EQ(probe.seen[1].pass, 0);
    // Before the main pass's probe: one tint (the main pass's); between the
    // two probes: no bars.
    EXPECT_EQ(Count(gfx->log, kTexturedQuad, 0, probe.seen[1].at), 1);
    EXPECT_EQ(Count(gfx->log, kQuad, probe.seen[0].at, probe.seen[1].at), 0);
    EXPECT_EQ(Count(gfx->log, kQuad, probe.seen[1].at), 2) << "the main pass's bars";
    EXPECT_EQ(passes.calls,
              (std::vector<std::string>{"transition 0", "fade 0", "begin", "overlays", "end"}));

    // A reflection view port whose count is 0 is not drawn.
    scene->reflectionEnable = 0;
    probe.seen.clear();
    FrameAt(100);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].pass, 0);
    root->Unlink(&probe);
    scene->reflection = nullptr;
}

TEST_F(FrameRender, RenderEnabledZeroDrawsNothing) {
    FrameAt(0);
    CHRSystemState::Get()->renderEnabled = 0;
    passes.calls.clear();
    EXPECT_TRUE(FrameAt(100).empty());
    EXPECT_TRUE(passes.calls.empty());
    CHRSystemState::Get()->renderEnabled = 1;
    EXPECT_FALSE(FrameAt(200).empty());
}

TEST_F(FrameRender, DelayedQueuesHoldSixtyEntriesAndAreEmptyAfterTheFrame) {
    const float a[4] = {0, 0, 0, 1}, b[4] = {100, 0, 0, 1};
    const std::uint8_t red[4] = {255, 0, 0, 255};
    for (int i = 0; i < CHRDelayedPrim::kEntries; ++i) {
        EXPECT_TRUE(CHRDelayedPrim::AddLine(a, b, red, true)) << i;
        EXPECT_TRUE(CHRDelayedPrim::AddMarker(10, a, 1.0f, 0, red, false)) << i;
    }
    EXPECT_FALSE(CHRDelayedPrim::AddLine(a, b, red, true)) << "the 61st line is dropped";
    EXPECT_FALSE(CHRDelayedPrim::AddMarker(10, a, 1.0f, 0, red, false));
    const std::string longText(400, 'x');
    EXPECT_TRUE(CHRDelayedPrim::AddText(a, red, false, longText.c_str()));
    CHRDelayedPrim* prim = CHRDelayedPrim::Get();
    EXPECT_EQ(prim->lines, 60);
    EXPECT_EQ(prim->markers, 60);
    EXPECT_EQ(std::string(prim->text[0].text), std::string(258, 'x'));

    const std::vector<std::string> log = FrameAt(0);
    EXPECT_EQ(Count(log, "DrawPrimitiveUP 2 1 16"), 60) << "every line drawn";
    EXPECT_EQ(prim->lines, 0);
    EXPECT_EQ(prim->markers, 0);
    EXPECT_EQ(prim->texts, 0);
}

TEST_F(FrameRender, TheCameraMarkerIsGreenForPlayViewsAndSkippedBehindTheCamera) {
    const struct {
        int view;
        CFVector3 point;
        int queued;
        std::uint8_t green;
    } cases[] = {{0, {0, 0, 0}, 1, 255},  {2, {100, 0, 300}, 1, 255}, {9, {0, 0, 0}, 1, 255},
                 {5, {0, 0, 0}, 1, 0},    {56, {0, 0, 0}, 1, 0},      {0, {0, 0, -3000}, 0, 0},
                 {0, {0, 0, -2960}, 0, 0}};
    for (const auto& c : cases) {
        LookFrom({0, 0, -3000}, {0, 0, 0}, 0.5f);
        RENDER_SetCameraViewNumber(c.view);
        CHRDelayedPrim::Clear();
        RENDER_SetCameraMarker(c.point);
        RENDER_CameraMarker();
        const CHRDelayedPrim* prim = CHRDelayedPrim::Get();
        ASSERT_EQ(prim->markers, c.queued) << c.view << " " << c.point.z;
        if (c.queued) {
            EXPECT_EQ(prim->marker[0].kind, CHRDelayedPrim::kReplayMarker);
            EXPECT_EQ(prim->marker[0].colour[1], c.green) << c.view;
            EXPECT_EQ(prim->marker[0].colour[2], 255 - c.green) << c.view;
            EXPECT_FLOAT_EQ(prim->marker[0].position[1], 0.1f);
            EXPECT_FLOAT_EQ(prim->marker[0].scale, 1.5f);
        }
    }
    RENDER_ClearCameraMarker();
    CHRDelayedPrim::Clear();
    RENDER_CameraMarker();
    EXPECT_EQ(CHRDelayedPrim::Get()->markers, 0);
}

} // namespace

namespace {

TEST_F(FrameRender, LivePlayHidesTheOffPlayGroupAndAReplayShowsIt) {
    CRenderObjNamedGroup* offPlay = RENDER_GetRootScene()->GetGroup(CHRScene::kOffPlay);
    const struct {
        std::int32_t replayMode, state;
        bool livePlay, shown;
    } cases[] = {{1, GAME_STATE_LIVE, true, false},
                 {5, GAME_STATE_LIVE, false, true}, // an automatic replay in play
                 {4, GAME_STATE_LIVE, false, true},
                 {1, GAME_STATE_FACEOFF, true, false},
                 {1, GAME_STATE_STOPPAGE, true, false},
                 {1, 6, false, true}}; // outside play
    const std::int32_t saved = g_GameFlow.state;
    int ms = 0;
    for (const auto& c : cases) {
        CReplay::SetMode(c.replayMode);
        g_GameFlow.state = c.state;
        FrameAt(ms += 100);
        EXPECT_EQ(CHRInterface::Get()->livePlay, c.livePlay) << c.replayMode << " " << c.state;
        EXPECT_EQ(offPlay->visible, c.shown) << c.replayMode << " " << c.state;
    }
    g_GameFlow.state = saved;
}

TEST_F(FrameRender, IndicatorSpotsTakeTheFirstHiddenSpotLightUntilAllSixteenAreShown) {
    CHRLightEffectsGroup* group = CHRLightEffectsGroup::Get();
    for (HRSpotLight& spot : group->spot)
        spot.shown = 0;
    group->spot[0].shown = 1; // taken already
    RENDER_ShowIndicator(-1, 8);
    EXPECT_EQ(group->spot[1].shown, 1);
    EXPECT_FLOAT_EQ(group->spot[1].position.x, 350);
    EXPECT_FLOAT_EQ(group->spot[1].position.z, 1000);
    EXPECT_FLOAT_EQ(group->spot[1].range, 48) << "no actor: the small light";
    EXPECT_EQ(group->spot[1].colour, 0x80ffffffu);
    for (int i = 2; i < 16; ++i)
        RENDER_ShowIndicator(7, 15);
    EXPECT_FLOAT_EQ(group->spot[15].range, 192);
    const HRSpotLight before = group->spot[15];
    RENDER_ShowIndicator(7, 0); // all sixteen shown: nothing changes
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(group->spot[i].shown, 1) << i;
    EXPECT_FLOAT_EQ(group->spot[15].position.x, before.position.x);
    RENDER_ShowIndicator(7, 16); // no such spot
}

} // namespace

namespace {

TEST_F(FrameRender, TheScreenTintDrawsItsRingOrItsQuadOnlyWhileTheEffectIsOn) {
    CHRInterface* hr = CHRInterface::Get();
    const struct {
        std::uint8_t on;
        std::int32_t mode;
        int ringTriangles, ringQuads, texturedQuads;
    } cases[] = {{0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 0, 0, 1}};
    FrameAt(0);
    int ms = 0;
    for (const auto& c : cases) {
        hr->screenEffect = c.on;
        hr->screenEffectMode = c.mode;
        const std::vector<std::string> log = FrameAt(ms += 100);
        // 12 triangles round the centre, 12 quads (24 triangles) to the outer ring.
        EXPECT_EQ(Count(log, "DrawPrimitiveUP 4 12 16"), c.ringTriangles) << int(c.on) << c.mode;
        EXPECT_EQ(Count(log, "DrawPrimitiveUP 4 24 16"), c.ringQuads) << int(c.on) << c.mode;
        EXPECT_EQ(Count(log, kTexturedQuad), c.texturedQuads) << int(c.on) << c.mode;
    }
    // Without its "TINT" texture the full-screen tint is not drawn.
    RENDER_GetScene()->tint->texture = nullptr;
    EXPECT_EQ(Count(FrameAt(ms += 100), kTexturedQuad), 0);
    hr->screenEffect = 0;
}

TEST_F(FrameRender, AGoalLampLightShowsExactlyWhileItsLampIsLit) {
    const CHRLightManager* lights = RENDER_GetScene()->lights;
    FrameAt(0);
    for (int i = 0; i < CHRLightManager::kLamps; ++i)
        EXPECT_FALSE(lights->lamps[i]->visible) << i;
    RENDER_LampOn(2);
    FrameAt(100);
    for (int i = 0; i < CHRLightManager::kLamps; ++i)
        EXPECT_EQ(lights->lamps[i]->visible, i == 2) << i;
    EXPECT_TRUE(lights->AnyLampLit());
    LampLight near, far;
    EXPECT_TRUE(lights->FindLampLight(CFVector3(90, 0, -3000), &near)); // lamp 2 at z -4850
    EXPECT_FALSE(lights->FindLampLight(CFVector3(90, 0, 4000), &far));
    RENDER_LampsOff();
    FrameAt(200);
    EXPECT_FALSE(lights->AnyLampLit());
    EXPECT_FALSE(lights->lamps[2]->visible);
}

} // namespace

namespace {

TEST_F(FrameRender, ACharacterIsLitByTheNearLampOrElseTheThirdLight) {
    CHRLightManager* lights = RENDER_GetScene()->lights;
    lights->ambient.colour = CFVector4{0.2f, 0.2f, 0.2f, 1};
    const CFVector4 colours[3] = {{0.6f, 0.6f, 0.6f, 1}, {0.3f, 0.3f, 0.3f, 1}, {0, 0, 1, 1}};
    const CFVector4 places[3] = {{1000, 0, 0, 1}, {0, 0, 0, 1}, {0, 2000, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        lights->directional[i].colour = colours[i];
        lights->directional[i].position = places[i];
    }
    PlayerLights out;
    lights->GetPlayerLights(CFVector3(0, 0, 0), &out);
    EXPECT_FLOAT_EQ(out.direction[0].x, 1);
    EXPECT_FLOAT_EQ(out.direction[1].x, 1) << "a light at the point: (1, 0, 0)";
    EXPECT_FLOAT_EQ(out.direction[2].y, 1) << "no lamp near: directional light 3";
    EXPECT_EQ(out.colour[2][0], 255); // blue first
    EXPECT_EQ(out.colour[2][2], 0);
    EXPECT_EQ(out.colour[0][2], 153);
    EXPECT_EQ(out.ambient[2], 51) << "a device with capability 8 keeps the ambient";

    // Without capability 8 (no display mode listed) the ambient gains a third
    // of the first two lights: 51 + (153 + 76) / 3.
    ZQGL::DeviceCaps* caps = ZQGL::Device::GetCaps();
    ASSERT_NE(caps, nullptr);
    const auto modes = caps->modeCount;
    caps->modeCount = 0;
    lights->GetPlayerLights(CFVector3(0, 0, 0), &out);
    caps->modeCount = modes;
    EXPECT_EQ(out.ambient[2], 127);
    EXPECT_EQ(out.ambient[3], 255) << "alpha is not raised";

    // Lamp 0 (red, behind the first net) lit, 1000 units from the point.
    lights->lampRecords.SetLit(0, true);
    lights->GetPlayerLights(CFVector3(-90, 520, -3850), &out);
    EXPECT_FLOAT_EQ(out.direction[2].z, -1);
    EXPECT_EQ(out.colour[2][2], 176); // 255 x (1 - 1000 / 3250)
    EXPECT_EQ(out.colour[2][0], 0);
    lights->lampRecords.SetLit(0, false);
}

} // namespace

namespace {

// The scene's light manager holds the player rigs: a character's body and
// face irradiance are rigs 0 and 1 (as the global slots hold them), and a
// lit goal lamp near him adds light from its side.
TEST_F(FrameRender, ACharacterIsLitByTheRigsAndANearLamp) {
    CHRLightManager* lights = RENDER_GetScene()->lights;
    ASSERT_EQ(PLAYERLIGHT_GetRigs(), &lights->rigs);
    CHRIrradianceAccumulator rigs[2], body, face;
    PLAYERLIGHT_GetRig(0, &rigs[0]);
    PLAYERLIGHT_GetRig(1, &rigs[1]);
    const CFVector3 point(-90, 520, -3850);
    lights->GetPlayerIrradiance(point, &body, &face);
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(body.set.c[k][c], rigs[0].set.c[k][c]) << k << " " << c;
            EXPECT_EQ(face.set.c[k][c], rigs[1].set.c[k][c]) << k << " " << c;
            if (c < 3) { // the slot's fourth components are cleared
                EXPECT_EQ(CRender::GetIrradiance(0)[4 * k + c], rigs[0].set.c[k][c]);
            }
        }
    EXPECT_GT(body.set.c[0][0], 0.0f) << "the rigs were built";

    // Lamp 0 lit 1000 units behind the point (towards -z): the lit side of
    // the body (normal -z) gains over the far side, alike in every channel.
    lights->lampRecords.SetLit(0, true);
    lights->GetPlayerIrradiance(point, &body, nullptr);
    lights->lampRecords.SetLit(0, false);
    EXPECT_LT(body.set.c[9][0], rigs[0].set.c[9][0]);
    EXPECT_GT(body.set.c[0][0], rigs[0].set.c[0][0]);
    EXPECT_NEAR(body.set.c[9][0] - rigs[0].set.c[9][0], body.set.c[9][2] - rigs[0].set.c[9][2],
                1e-5f)
        << "a grey light";
}

} // namespace
