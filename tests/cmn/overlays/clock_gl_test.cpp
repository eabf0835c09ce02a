// The clock box and the manager's message box drawn over a frame on Mesa's
// software driver (SDL's offscreen video), 800 x 600: the overlay package
// step run on an install tree of our writer's packages, images and fonts, a
// scripted match state, and the front end's and the 2D layer's drawing read
// back.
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
#include "fontgen/fonts.h"
#include "lib/cmn/feng/fengine.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/files/fileloc.h"
#include "ovartwrite/ovartwrite.h"
#include "support/gl_driver.h"
#include "sys/gfx_device.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

class FixedTimer final : public IOverlayTimer {
public:
    std::int32_t Now() override { return now; }
    std::int32_t now = 1000;
};

int Channel(std::uint32_t pixel, int c) {
    return int(pixel >> (8 * c) & 0xFF);
}
bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(Channel(pixel, c) - Channel(colour, c)) > tolerance)
            return false;
    return true;
}

// Each case draws in a child process of its own, which leaves with _exit: the
// GL driver never loads in the test program, and the leak checker's scan at
// the child's exit (which trips over the driver's thread storage) never runs.
class ClockOnOpenGL : public RenderLayerTest {
protected:
    template <class Body> void InChild(Body body) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Open();
            if (!skip.empty()) {
                std::fprintf(stderr, "no OpenGL here: %s\n", skip.c_str());
                _exit(kSkipped);
            }
            if (!HasFatalFailure())
                body();
            Close();
            std::fflush(nullptr);
            _exit(HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the drawing child ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) == kSkipped)
            GTEST_SKIP() << "no OpenGL device";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the drawing child's failures are above";
    }

    static constexpr int kSkipped = 77;
    std::string skip;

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
        window = sys::window_create("shell", kWidth, kHeight, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(kWidth, kHeight, window, false, 0)) {
            skip = "no OpenGL device";
            return;
        }
        R2D_Init(nullptr);
        MEM_setuppools(1);
        WriteFile(kOverlayPackageArchive, ovartwrite::OverlayPackageArchive());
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
        CRenderViewPort clear(0, 0, kWidth, kHeight, 25, 24000, nullptr, nullptr, 0, 0, 0);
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
        shot.assign(std::size_t(kWidth) * kHeight, 0xDEADBEEF);
        sys::GfxSurface* back = nullptr;
        sys::GfxDevice* device = CRender::GetGfxDevice();
        if (!device || device->GetBackBuffer(0, &back) < 0)
            return;
        sys::GfxLockedRect locked{};
        if (back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    shot[std::size_t(y) * kWidth + std::size_t(x)] =
                        static_cast<const std::uint32_t*>(
                            locked.pBits)[std::size_t(y) * (locked.Pitch / 4) + std::size_t(x)] &
                        0xFFFFFF;
            back->UnlockRect();
        }
        back->Release();
    }
    std::uint32_t Pixel(float x, float y) const {
        const int ix = int(x), iy = int(y);
        if (ix < 0 || iy < 0 || ix >= kWidth || iy >= kHeight || shot.empty())
            return 0xDEADBEEF;
        return shot[std::size_t(iy) * kWidth + std::size_t(ix)];
    }
    // Package units to pixels: the package's 640 x 480 screen is centred on
    // 0, 0 and scaled to the 800 x 600 view (1.25).
    static float PixelX(float x) { return kWidth / 2 + x * kWidth / 640.0f; }
    static float PixelY(float y) { return kHeight / 2 + y * kHeight / 480.0f; }
    // The digit a score cell shows, read at its seven segments' centres: a
    // lit segment is the text's white, an unlit one the underlay's colour.
    // "?" when a centre reads neither, or the segments make no digit.
    std::string Digit(const char* cell) {
        float x = 0, y = 0;
        EXPECT_TRUE(ovartwrite::ClockCell(cell, &x, &y)) << cell;
        int lit = 0;
        for (int s = 0; s < 7; ++s) {
            const std::uint32_t p = Pixel(PixelX(x + fontgen::kSegmentCentre[s][0]),
                                          PixelY(y + fontgen::kSegmentCentre[s][1]));
            if (Near(p, 0xFFFFFF, 0x30))
                lit |= 1 << s;
            else if (!Near(p, underlay, 0x30))
                return "?";
        }
        for (int d = 0; d < 10; ++d)
            if (fontgen::kDigitSegments[d] == lit)
                return std::to_string(d);
        return "?";
    }

    const std::uint32_t underlay = ovartwrite::kUnderlayRed << 16 |
                                   ovartwrite::kUnderlayGreen << 8 | ovartwrite::kUnderlayBlue;
    sys::WindowId window = 0;
    std::vector<std::uint32_t> shot;
    FixedTimer timer;
    bool stepReady = false;
};

TEST_F(ClockOnOpenGL, TheBoxAppearsAtAFaceOffShowsTheScoreAndLeaves) {
    InChild([&] {
        // Inside the underlay, clear of its texts (they start 13 units below its
        // top): along its top strip and at its right end.
        const float* r = ovartwrite::kUnderlayRect;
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
// Found by its colours: where the layer puts its items on the screen is its
// own business.
TEST_F(ClockOnOpenGL, TheMessageBoxDrawsItsFillAndItsString) {
    InChild([&] {
        ASSERT_NE(gOverlayFonts[0], nullptr);
        struct Found {
            int fill = 0, text = 0;
            int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1; // the fill's bounds
        };
        auto find = [&] {
            Found f;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (Pixel(x, y) == 0x0C0C0C) {
                        ++f.fill;
                        f.x0 = std::min(f.x0, x), f.y0 = std::min(f.y0, y);
                        f.x1 = std::max(f.x1, x), f.y1 = std::max(f.y1, y);
                    }
            for (int y = f.y0; y <= f.y1; ++y)
                for (int x = f.x0; x <= f.x1; ++x)
                    f.text += Near(Pixel(x, y), 0x5EAFF2, 0x30);
            return f;
        };
        Step();
        EXPECT_EQ(find().fill, 0) << "no box before the event";
        COverlayManager::Get().QueueEvent(47, 0, 0);
        Step();
        ASSERT_EQ(COverlayManager::Get().slots[3].itemKind, 34);
        const Found f = find();
        // The 340 x 62 item's fill, 330 x 52, at the 2D layer's scale (1 to 1.4).
        EXPECT_GE(f.x1 - f.x0 + 1, 330) << f.x0 << ".." << f.x1;
        EXPECT_LE(f.x1 - f.x0 + 1, 470);
        EXPECT_GE(f.y1 - f.y0 + 1, 40) << f.y0 << ".." << f.y1;
        EXPECT_LE(f.y1 - f.y0 + 1, 75);
        EXPECT_GT(f.text, 40) << "string 556 is drawn in it";
    });
}

} // namespace
