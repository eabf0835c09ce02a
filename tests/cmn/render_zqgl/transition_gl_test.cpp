// A replay transition in a windowed frame on Mesa's software driver (SDL's
// offscreen video): the snapshot the transition captured, drawn by the
// scene's pass over a view that no longer shows it.
#include "arena_gl_fixture.h"

#include "cmn/render_zqgl/scenepasses.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/replay/transition.h"
#include "content/cameras.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The match's pass: the transition's draw step over the scene.
class TransitionPass final : public ISceneUpperPasses {
public:
    void DrawTransition(CRenderViewPort* viewPort) override { TRANS_Draw(viewPort); }
};

class TransitionOnOpenGL : public ArenaOnOpenGL {
protected:
    void SetUp() override {
        ArenaOnOpenGL::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EVSetChannelCount(EV_CHANNELS);
        StartUp();
        ASSERT_TRUE(RMLoad(prefs)) << Printed();
        ArenaComponent* ice = ArenaComponents::Get()->component[0];
        ASSERT_NE(ice->GetInstance(0), nullptr);
        ice->GetInstance(0)->ApplyTextureFile(ice->GetTextureFile(0));
        WriteFile("ugi/trans.viv", content::BuildTransitionArchive());
        frameClock.SetRate(1000, 1);
        RENDER_SetFrameClock(&frameClock);
        RENDER_SetUpperPasses(&pass);
        cameraClock.SetRate(10000, 1);
        CM_Setup(&cameraClock);
        cameras = true;
    }
    void FinishScene() override {
        if (cameras)
            CM_Reset();
        RENDER_SetUpperPasses(nullptr);
    }
    void Frame() {
        frameClock.SetTime(std::int64_t(frame++) * 16);
        RENDER_Frame();
    }
    TransitionPass pass;
    CTimeSource frameClock, cameraClock;
    bool cameras = false;
    int frame = 0;
};

// The snapshot taken looking at the ice shows over a view of the empty roof
// while a fade plays at its full level, goes with the fade, and comes back
// on a wipe's model.
TEST_F(TransitionOnOpenGL, AFadeAndAWipeShowTheSnapshotOverTheNewView) {
    LookFrom({0, 1400, -3600}, {0, 0, 0}, 0.42f);
    Frame();
    const std::uint32_t ice = Pixel(400, 320);
    EVSend(-1, nullptr, 14, 1, 0); // the next frame takes the snapshot
    Frame();
    ASSERT_EQ(TRANS_State().captures, 1);
    // Straight up: nothing of the arena in view.
    LookFrom({0, 1400, 0}, {0, 20000, 1}, 0.42f);
    Frame();
    const std::uint32_t empty = Pixel(400, 320);
    ASSERT_EQ(Pixel(400, 500), empty);
    ASSERT_NE(ice, empty);
    // 21 fades from the full level without a new snapshot: the ice of the
    // snapshot covers the screen below its middle.
    EVSend(-1, nullptr, 14, 21, 0);
    ASSERT_TRUE(TRANS_IsRunning());
    ASSERT_EQ(TRANS_State().fade, 255);
    Frame();
    EXPECT_NE(Pixel(400, 320), empty);
    EXPECT_NE(Pixel(400, 500), empty);
    EXPECT_EQ(Pixel(400, 500), Pixel(420, 510)) << "one even sheet of ice";
    TRANS_End();
    Frame();
    EXPECT_EQ(Pixel(400, 320), empty) << "the fade is over";
    EXPECT_EQ(Pixel(400, 500), empty);
    // The circle wipe's model starts covering the screen with the snapshot.
    EVSend(-1, nullptr, 14, 12, 0);
    ASSERT_EQ(TRANS_State().wipe, 1);
    Frame();
    EXPECT_NE(Pixel(400, 500), empty) << "the wipe's first frame";
}

} // namespace
