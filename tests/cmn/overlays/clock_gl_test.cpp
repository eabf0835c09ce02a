// The clock box drawn over a frame on Mesa's software driver (SDL's offscreen
// video), 800 x 600: the overlay package step run on an install tree of our
// writer's packages and images, a scripted match state, and the front end's
// drawing read back.
#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/feng_support/fedraw.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "ovartwrite/ovartwrite.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FixedTimer final : public IOverlayTimer {
public:
    std::int32_t Now() override { return now; }
    std::int32_t now = 1000;
};

class ClockOnOpenGL : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        gfx = nullptr; // the null system is replaced
        CRender::InstallSystem(gl.release());
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("shell", 800, 600, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(800, 600, window, false, 0))
            GTEST_SKIP() << "no OpenGL device";
        MEM_setuppools(1);
        WriteFile(kOverlayPackageArchive, ovartwrite::OverlayPackageArchive());
        WriteFile("fe/OV_Art.viv", ovartwrite::OverlayImageArchive());
        // No font archive: the texts draw in the 2D layer's font.
        MATCHSTATE_Reset();
        AI_ResetRecords();
        CAutoReplayManager::Init();
        CReplay::SetMode(1);
        g_GameFlow.state = 4;
        MATCH().secondsleft = 600;
        MATCH().ticksleft = 0;
        MATCH().period = 0;
        OVERLAY_SetTimer(&timer);
        OverlayManager();
        ASSERT_NE(CClockScreen::Get(), nullptr);
        ASSERT_TRUE(COverlayManager::Create());
        stepReady = true;
    }
    void TearDown() override {
        if (stepReady) {
            COverlayManager::Destroy();
            OVERLAY_Shutdown();
            FEngine::Reset();
            OVERLAY_SetTimer(nullptr);
            CAutoReplayManager::Release();
            CReplay::SetMode(0);
            MATCHSTATE_Reset();
            AI_ResetRecords();
        }
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        RenderLayerTest::TearDown();
    }
    // One simulated second: 30 ticks of the manager, a frame after each.
    void Second() {
        for (int i = 0; i < 30; ++i) {
            timer.now += 3;
            COverlayManager::Get().Update();
            Frame();
        }
    }
    // The screen cleared black, then the overlays as the render frame draws them.
    void Frame() {
        CRenderViewPort clear(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0, 0, 0);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        FEDRAW_Begin();
        OVERLAY_UpdateScreens(1.0f / 30);
        OVERLAY_FEFrame(1.0f / 30);
        FEDRAW_End();
        CRender::EndFrame(true);
    }
    std::uint32_t Pixel(int x, int y) { return BackBufferPixel(CRender::GetGfxDevice(), x, y); }
    // Package units to pixels at 800 x 600: the package's 640 x 480 screen
    // is centred on 0, 0 and scaled by 1.25.
    static int PixelX(float x) { return int(400 + 1.25f * x); }
    static int PixelY(float y) { return int(300 + 1.25f * y); }
    std::vector<std::uint32_t> Cell(float x, float y) {
        std::vector<std::uint32_t> read;
        for (int dy = 0; dy < 14; ++dy)
            for (int dx = 0; dx < 20; ++dx)
                read.push_back(Pixel(PixelX(x) + dx, PixelY(y) + dy));
        return read;
    }

    sys::WindowId window = 0;
    FixedTimer timer;
    bool stepReady = false;
};

TEST_F(ClockOnOpenGL, TheBoxAppearsAtAFaceOffShowsTheScoreAndLeaves) {
    const std::uint32_t underlay = ovartwrite::kUnderlayRed << 16 |
                                   ovartwrite::kUnderlayGreen << 8 | ovartwrite::kUnderlayBlue;
    const float* r = ovartwrite::kUnderlayRect;
    // Inside the underlay, clear of its texts: its right end and its top.
    const int insideX = PixelX(r[0] + r[2] - 10), insideY = PixelY(r[1] + r[3] - 5);
    const int topX = PixelX(r[0] + 100), topY = PixelY(r[1] + 3);
    Frame();
    EXPECT_EQ(Pixel(insideX, insideY), 0u) << "the box starts asleep";

    g_GameFlow.state = 3; // a face-off
    COverlayManager::Get().QueueEvent(0, 0, 0);
    Second();
    ASSERT_TRUE(CClockScreen::State().shown);
    EXPECT_EQ(Pixel(insideX, insideY), underlay);
    EXPECT_EQ(Pixel(topX, topY), underlay);
    EXPECT_EQ(Pixel(PixelX(r[0] + r[2] + 20), insideY), 0u) << "right of the underlay";
    const std::vector<std::uint32_t> scoreZero = Cell(-230, -212);

    // 45 simulated seconds later it has left; after a goal it comes back
    // with the new score.
    for (int s = 0; s < 47; ++s) {
        MATCH().secondsleft = std::int16_t(MATCH().secondsleft - 1);
        Second();
    }
    EXPECT_FALSE(CClockScreen::State().shown);
    EXPECT_EQ(Pixel(insideX, insideY), 0u) << "gone";
    COACH_Get(0)->goals = 1;
    COverlayManager::Get().QueueEvent(0, 0, 0);
    Second();
    ASSERT_TRUE(CClockScreen::State().shown);
    EXPECT_EQ(Pixel(insideX, insideY), underlay);
    EXPECT_NE(Cell(-230, -212), scoreZero) << "the home score's cell shows 1, not 0";
}

} // namespace
