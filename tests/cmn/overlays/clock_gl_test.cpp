// The clock box and the manager's message box drawn over a frame on Mesa's
// software driver (SDL's offscreen video), 800 x 600 unless a case says
// otherwise: the overlay package step run on an install tree of our writer's
// packages, images and fonts, a scripted match state, and the front end's
// and the 2D layer's drawing read back.
#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/feng_support/fedraw.h"
#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/overlays/overlaysetup.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/replay/autoreplay.h"
#include "cmn/replay/replay.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/files/fileloc.h"
#include "ovartwrite/ovartwrite.h"
#include "support/clock_box.h"
#include "support/gl_child.h"
#include "support/gl_driver.h"
#include "sys/gfx_device.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class FixedTimer final : public IOverlayTimer {
public:
    std::int32_t Now() override { return now; }
    std::int32_t now = 1000;
};

using testsupport::NearColour;

// Each case draws in a child process of its own, which leaves with _exit: the
// GL driver never loads in the test program, and the leak checker's scan at
// the child's exit (which trips over the driver's thread storage) never runs.
class ClockOnOpenGL : public RenderLayerTest {
protected:
    template <class Body> void InChild(Body body, int width = 800, int height = 600) {
        winWidth = width;
        winHeight = height;
        testsupport::InGlChild([&] {
            Open();
            if (!skip.empty()) {
                std::fprintf(stderr, "no OpenGL here: %s\n", skip.c_str());
                return testsupport::kGlChildSkipped;
            }
            if (!HasFatalFailure())
                body();
            Close();
            return HasFailure() ? 1 : 0;
        });
    }

    std::string skip;
    int winWidth = 800, winHeight = 600; // the window's size, set for each case

    void Open() {
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl) {
            skip = why;
            return;
        }
        gfx = nullptr; // the null system is replaced
        CRender::InstallSystem(gl.release());
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("shell", winWidth, winHeight, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(winWidth, winHeight, window, false, 0)) {
            skip = "no OpenGL device";
            return;
        }
        R2D_Init(nullptr);
        MEM_setuppools(1);
        WriteFile(kOverlayPackageArchive, testsupport::OverlayPackageArchive());
        WriteFile("fe/OV_Art.viv", ovartwrite::OverlayImageArchive());
        WriteFile(kOverlayFontArchive, ovartwrite::FontArchive());
        WriteFile("FE/local.viv", ovartwrite::LocalTextArchive());
        WriteFile(kOverlayArtArchive, ovartwrite::ArtArchive());
        ovartwrite::GameDataOptions logos;
        logos.logoCodes = {OVERLAYART_TeamCode(0)}; // the fallback logo
        WriteFile(kOverlayArtBigFile, ovartwrite::GameDataArchive(logos));
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        MATCHSTATE_Reset();
        AI_ResetRecords();
        CAutoReplayManager::Init();
        CReplay::SetMode(1);
        g_GameFlow.state = GAME_STATE_LIVE;
        MATCH().secondsleft = 600;
        MATCH().ticksleft = 0;
        MATCH().period = 0;
        OVERLAY_SetTimer(&timer);
        OverlayManager();
        ASSERT_NE(CClockScreen::Get(), nullptr);
        ASSERT_TRUE(COverlayManager::Create());
        stepReady = true;
    }
    void Close() {
        if (stepReady) {
            COverlayManager::Destroy();
            OVERLAY_Shutdown();
            FEngine::Reset();
            FILELOC_shutdown();
            OVERLAY_SetTimer(nullptr);
            CAutoReplayManager::Release();
            CReplay::SetMode(0);
            MATCHSTATE_Reset();
            AI_ResetRecords();
        }
        R2D_Shutdown();
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
    }
    // One tick of the manager and the frame drawn after it.
    void Step() {
        timer.now += 3;
        COverlayManager::Get().Update();
        Frame();
    }
    // The screen cleared black, then the overlays and the 2D layer as the
    // render frame draws them.
    void Frame() {
        CRenderViewPort clear(0, 0, winWidth, winHeight, 25, 24000, nullptr, nullptr, 0, 0, 0);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        FEDRAW_Begin();
        OVERLAY_UpdateScreens(1.0f / 30);
        OVERLAY_FEFrame(1.0f / 30);
        FEDRAW_End();
        R2D_Draw();
        CRender::EndFrame(true);
        ReadBack();
    }
    // The frame's pixels, read back once (0x00RRGGBB, top row first).
    void ReadBack() {
        shot.assign(std::size_t(winWidth) * winHeight, 0xDEADBEEF);
        sys::GfxSurface* back = nullptr;
        sys::GfxDevice* device = CRender::GetGfxDevice();
        if (!device || device->GetBackBuffer(0, &back) < 0)
            return;
        sys::GfxLockedRect locked{};
        if (back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
            for (int y = 0; y < winHeight; ++y)
                for (int x = 0; x < winWidth; ++x)
                    shot[std::size_t(y) * winWidth + std::size_t(x)] =
                        static_cast<const std::uint32_t*>(
                            locked.pBits)[std::size_t(y) * (locked.Pitch / 4) + std::size_t(x)] &
                        0xFFFFFF;
            back->UnlockRect();
        }
        back->Release();
    }
    std::uint32_t Pixel(float x, float y) const {
        const int ix = int(x), iy = int(y);
        if (ix < 0 || iy < 0 || ix >= winWidth || iy >= winHeight || shot.empty())
            return 0xDEADBEEF;
        return shot[std::size_t(iy) * winWidth + std::size_t(ix)];
    }
    // Package units to pixels: the package's 640 x 480 screen is centred on
    // 0, 0 and scaled to the window (1.25 at 800 x 600).
    float PixelX(float x) const { return winWidth / 2 + x * winWidth / 640.0f; }
    float PixelY(float y) const { return winHeight / 2 + y * winHeight / 480.0f; }
    std::string Digit(const char* cell) {
        return testsupport::ClockDigit(
            cell, [&](float x, float y) { return Pixel(PixelX(x), PixelY(y)); });
    }
    // The smallest rectangle holding every pixel of the colour, x0, y0, x1,
    // y1 inclusive; x1 < x0 when there is none.
    std::array<int, 4> Bounds(std::uint32_t colour) const {
        std::array<int, 4> b = {winWidth, winHeight, -1, -1};
        for (int y = 0; y < winHeight; ++y)
            for (int x = 0; x < winWidth; ++x)
                if (Pixel(float(x), float(y)) == colour) {
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
                }
        return b;
    }

    const std::uint32_t underlay = testsupport::ClockUnderlayColour();
    sys::WindowId window = 0;
    std::vector<std::uint32_t> shot;
    FixedTimer timer;
    bool stepReady = false;
};

TEST_F(ClockOnOpenGL, TheBoxAppearsAtAFaceOffShowsTheScoreAndLeaves) {
    InChild([&] {
        // Inside the underlay, clear of its texts (they start 13 units below its
        // top): along its top strip and at its right end.
        const float* r = testsupport::ClockUnderlayRect();
        const float inside[][2] = {{r[0] + 10, r[1] + 5},
                                   {r[0] + 100, r[1] + 5},
                                   {r[0] + r[2] - 5, r[1] + 5},
                                   {r[0] + r[2] - 5, r[1] + r[3] - 5}};
        auto underlayShown = [&] {
            int n = 0;
            for (const auto& p : inside)
                n += Pixel(PixelX(p[0]), PixelY(p[1])) == underlay;
            return n;
        };
        Frame();
        EXPECT_EQ(underlayShown(), 0) << "the box starts asleep";

        g_GameFlow.state = GAME_STATE_FACEOFF;
        COverlayManager::Get().QueueEvent(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            Step();
        ASSERT_TRUE(CClockScreen::State().shown);
        EXPECT_EQ(underlayShown(), 4);
        EXPECT_EQ(Pixel(PixelX(r[0] + r[2] + 20), PixelY(r[1] + 5)), 0u) << "right of the underlay";
        EXPECT_EQ(Digit("HOME SCORE"), "0");
        EXPECT_EQ(Digit("AWAY SCORE"), "0");

        // 45 s of the period clock later the box has left (a manager tick and a
        // frame each clock second; the leave plays within a frame).
        g_GameFlow.state = GAME_STATE_LIVE;
        for (int s = 0; s < 47; ++s) {
            MATCH().secondsleft = std::int16_t(MATCH().secondsleft - 1);
            Step();
        }
        Step();
        EXPECT_FALSE(CClockScreen::State().shown);
        EXPECT_EQ(underlayShown(), 0) << "gone";

        // After a goal the next appear shows the new score.
        COACH_Get(0)->goals = 1;
        COverlayManager::Get().QueueEvent(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            Step();
        ASSERT_TRUE(CClockScreen::State().shown);
        EXPECT_EQ(underlayShown(), 4);
        EXPECT_EQ(Digit("HOME SCORE"), "1");
        EXPECT_EQ(Digit("AWAY SCORE"), "0");
    });
}

// Overlay item kind 34 draws its message box through the 2D layer every
// frame: the dark fill (0xC0101010 over the black frame) and, inside it,
// string 556 of the game's strings in the body colour and the in-game font.
// Found by its colours; where it lands is the next case's.
TEST_F(ClockOnOpenGL, TheMessageBoxDrawsItsFillAndItsString) {
    InChild([&] {
        ASSERT_NE(gOverlayFonts[0], nullptr);
        // The fill's bounds, and the pixels of the text's colour inside them.
        auto find = [&] {
            const std::array<int, 4> b = Bounds(0x0C0C0C);
            int text = 0;
            for (int y = b[1]; y <= b[3]; ++y)
                for (int x = b[0]; x <= b[2]; ++x)
                    text += NearColour(Pixel(float(x), float(y)), 0x5EAFF2, 0x30);
            return std::make_pair(b, text);
        };
        Step();
        EXPECT_LT(find().first[2], 0) << "no box before the event";
        COverlayManager::Get().QueueEvent(47, 0, 0);
        Step();
        ASSERT_EQ(COverlayManager::Get().slots[3].itemKind, 34);
        const auto [b, text] = find();
        // The 340 x 62 item's fill, 330 x 52, at the 2D layer's scale (800 / 574).
        EXPECT_NEAR(b[2] - b[0] + 1, 330 * 800 / 574.0, 3) << b[0] << ".." << b[2];
        EXPECT_NEAR(b[3] - b[1] + 1, 52 * 600 / 450.0, 3) << b[1] << ".." << b[3];
        EXPECT_GT(text, 40) << "string 556 is drawn in it";
    });
}

// Neither the front end's screen (640 x 480 centred on 0, 0) nor the 2D
// layer's safe area (574 x 450 of a 640 x 480 screen, from 25, 15) depends on
// the window: at two sizes of two shapes the score box's underlay covers its
// rectangle in package units, and the message box's fill (item 34 at 150,
// 300, the fill 5 in and 330 x 52) its place in the safe area's units.
TEST_F(ClockOnOpenGL, TheBoxesLandInTheirOwnUnitsAtAnyWindowSize) {
    for (const auto& size : {std::array<int, 2>{640, 480}, std::array<int, 2>{1024, 600}}) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        InChild(
            [&] {
                g_GameFlow.state = GAME_STATE_FACEOFF;
                COverlayManager::Get().QueueEvent(0, 0, 0);
                COverlayManager::Get().QueueEvent(47, 0, 0);
                for (int i = 0; i < 3; ++i)
                    Step();
                ASSERT_TRUE(CClockScreen::State().shown);
                ASSERT_EQ(COverlayManager::Get().slots[3].itemKind, 34);
                const float w = float(winWidth), h = float(winHeight);
                // A pixel's left or top edge is its index; the right or
                // bottom edge of the last is one more.
                const std::array<int, 4> u = Bounds(underlay);
                const float* r = testsupport::ClockUnderlayRect();
                const float unitX = 640 / w, unitY = 480 / h;
                EXPECT_NEAR((u[0] - w / 2) * unitX, r[0], 2);
                EXPECT_NEAR((u[2] + 1 - w / 2) * unitX, r[0] + r[2], 2);
                EXPECT_NEAR((u[1] - h / 2) * unitY, r[1], 2);
                EXPECT_NEAR((u[3] + 1 - h / 2) * unitY, r[1] + r[3], 2);
                const std::array<int, 4> f = Bounds(0x0C0C0C);
                const float safeX = 574 / w, safeY = 450 / h;
                EXPECT_NEAR(25 + f[0] * safeX, 155, 2);
                EXPECT_NEAR(25 + (f[2] + 1) * safeX, 485, 2);
                EXPECT_NEAR(15 + f[1] * safeY, 305, 2);
                EXPECT_NEAR(15 + (f[3] + 1) * safeY, 357, 2);
            },
            size[0], size[1]);
    }
}

} // namespace
