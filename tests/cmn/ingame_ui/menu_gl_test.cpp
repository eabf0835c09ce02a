// A menu slot drawn on Mesa's software driver (SDL's offscreen video, 800 x
// 600) through its 2D sprite, as the frame draws the 2D layer, and read back
// by pixels: a slot with one control of each stock kind, the focus drawn in
// its own colour, and the game's cursor drawn where the pointer is; a
// scrolling list and a statistics table show only their window and follow
// the keys. The overlay art, fonts and cursor images are our own writers'.
#include "../../lib/cmn/render_zqgl/render_layer_fixture.h"

#include "cmn/ingame_ui/controls.h"
#include "cmn/ingame_ui/cursor/mousecursor.h"
#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/inputdevices.h"
#include "cmn/ingame_ui/scrolllist.h"
#include "cmn/ingame_ui/stattable.h"
#include "cmn/ingame_ui/toolkit.h"
#include "cmn/overlays/overlayart.h"
#include "cmn/overlays/overlayfonts.h"
#include "cmn/render_zqgl/r2d.h"
#include "cmn/render_zqgl/screencam.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "ovartwrite/ovartwrite.h"
#include "support/clock_box.h"
#include "support/fake_input_devices.h"
#include "support/gl_child.h"
#include "support/gl_driver.h"
#include "sys/gfx_device.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
// Pictures go beside the test program, not into whatever folder runs it.
std::string BesideTheProgram(const char* name) {
    // The error-code overload gives an empty path when the link can't be read, so the result is
    // then the bare name, relative to the current folder.
    std::error_code error;
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name).string();
}

constexpr int kWidth = 800, kHeight = 600;
const char* const kLevels[] = {"Low", "High"};
// The list's rows, one colour each.
const std::uint32_t kRowColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF00FF};

// Cell text that shows where it came from: row 2 of column 3 reads 23. The column number arrives
// through the value registered with the callback, 0 for the row header.
void Number(std::intptr_t column, std::int32_t row, char* text, std::size_t size, std::int32_t) {
    std::snprintf(text, size, "%d", int(10 * row + column));
}

class MenuOnOpenGL : public RenderLayerTest {
protected:
    // Runs Open, the test's body and Close inside the child and turns the outcome into its return
    // value: the skip code when Open left a reason, 1 after any failed check, otherwise 0.
    template <class Body> void InChild(Body body) {
        testsupport::InGlChild([&] {
            Open();
            if (!skip.empty()) {
                std::fprintf(stderr, "no OpenGL here: %s\n", skip.c_str());
                return testsupport::kGlChildSkipped;
            }
            // An ASSERT inside Open returns only from Open, so its failure has to be looked for
            // here before the body uses a half-built menu.
            if (!HasFatalFailure())
                body();
            // Reached after a failed Open too, which is why Close tests what was set up before it
            // frees it.
            Close();
            return HasFailure() ? 1 : 0;
        });
    }
    // Builds the renderer first, then the archives, fonts and art, and the menu last. A missing
    // OpenGL goes into skip and the test is passed over, while an ASSERT marks it as failed.
    void Open() {
        std::string why;
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl) {
            skip = why;
            return;
        }
        gfx = nullptr; // the null system is replaced
        // release() gives up the unique_ptr's ownership, so the installed system outlives this
        // function.
        CRender::InstallSystem(gl.release());
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        window = sys::window_create("menu", kWidth, kHeight, false);
        ASSERT_NE(window, 0u);
        if (!CRender::InitMode(kWidth, kHeight, window, false, 0)) {
            skip = "no OpenGL device";
            return;
        }
        R2D_Init(nullptr);
        MEM_setuppools(1);
        // The font and art archives must be written before RENDERFONT_LoadSet and OVERLAYART_Load
        // look for them further down.
        WriteFile(kOverlayFontArchive, ovartwrite::FontArchive());
        WriteFile(kOverlayArtArchive, ovartwrite::ArtArchive());
        ovartwrite::GameDataOptions logos;
        logos.logoCodes = {OVERLAYART_TeamCode(0)};
        WriteFile(kOverlayArtBigFile, ovartwrite::GameDataArchive(logos));
        FILELOC_setuserroot(dir.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        RENDERFONT_SetFontSet(1);
        RENDERFONT_LoadSet();
        ASSERT_TRUE(OVERLAYART_Load());
        ASSERT_NE(GMENU_MenuFont(), nullptr);
        ASSERT_NE(OVERLAYART_GetCursor(), nullptr);
        GMENU_SetDevices(&dev);
        GMInitMENU();
        // Set last: if an assertion stops Open earlier this stays false, and Close leaves out the
        // menu, art, font and file location teardown.
        loaded = true;
    }
    void Close() {
        // Takes things down roughly in reverse: the menu goes before the fonts and art it draws
        // with, and the renderer before its window.
        if (loaded) {
            GMENU_FreeSlot(0);
            GMENU_DisablePointer();
            GMENU_Shutdown();
            GMENU_SetDevices(nullptr);
            OVERLAYART_Free();
            RENDERFONT_FreeSet();
            FILELOC_shutdown();
        }
        R2D_Shutdown();
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
    }
    // The slot's sprite, then one frame: the screen cleared black and the 2D
    // layer drawn.
    void Frame() {
        // This viewport draws nothing itself. It covers the whole window so that the clear removes
        // every pixel of the previous frame, which the checks for black rely on.
        CRenderViewPort clear(0, 0, kWidth, kHeight, 25, 24000, nullptr, nullptr, 0, 0, 0);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        R2D_Draw();
        CRender::EndFrame(true);
        ReadBack();
    }
    // The frame's pixels, read once (0x00RRGGBB, top row first).
    void ReadBack() {
        // The filler has a nonzero top byte while stored pixels are masked to 24 bits, so after a
        // failed read no exact colour comparison can pass by accident.
        shot.assign(std::size_t(kWidth) * kHeight, 0xDEADBEEF);
        sys::GfxSurface* back = nullptr;
        sys::GfxDevice* device = CRender::GetGfxDevice();
        if (!device || device->GetBackBuffer(0, &back) < 0)
            return;
        sys::GfxLockedRect locked{};
        if (back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
            // Pitch is in bytes, hence the division by 4 to step in 32-bit pixels; a surface row
            // may be longer than kWidth. The mask drops the alpha byte.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    shot[std::size_t(y) * kWidth + std::size_t(x)] =
                        static_cast<const std::uint32_t*>(
                            locked.pBits)[std::size_t(y) * (locked.Pitch / 4) + std::size_t(x)] &
                        0xFFFFFF;
            back->UnlockRect();
        }
        // Gives back the reference taken by GetBackBuffer, whether or not the lock succeeded.
        back->Release();
    }
    std::uint32_t Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || shot.empty())
            return 0xDEADBEEF;
        return shot[std::size_t(y) * kWidth + std::size_t(x)];
    }
    // The window pixel of a point of the menu's coordinates.
    static int PX(float x) {
        // In mode 1 the visible area starts at x 25, so that offset goes before scaling. With a
        // scale of 1.25, x 65 becomes (65 - 25) * 1.25 = 50.
        const ScreenCamState& cam = SCREENCAM_State();
        return int(std::lround(cam.scaleX * (x - (cam.mode == 1 ? 25.0f : 0.0f))));
    }
    static int PY(float y) {
        // The same conversion as PX with a top offset of 15: in mode 1 at a scale of 1.25, y 55
        // becomes 50.
        const ScreenCamState& cam = SCREENCAM_State();
        return int(std::lround(cam.scaleY * (y - (cam.mode == 1 ? 15.0f : 0.0f))));
    }
    // Pixels in the window rectangle (of the menu's coordinates) near the colour.
    int Count(float x0, float y0, float x1, float y1, std::uint32_t rgb, int tolerance = 0x30) {
        // Both edges are included, and the corners are converted to window pixels first, so the
        // result grows with the screen scale. The tests therefore compare against low minimums or
        // zero.
        int n = 0;
        for (int y = PY(y0); y <= PY(y1); ++y)
            for (int x = PX(x0); x <= PX(x1); ++x)
                n += testsupport::NearColour(Pixel(x, y), rgb, tolerance);
        return n;
    }

    // Opens the controls in slot 0 drawn by its sprite.
    void OpenSlot(GmenuControl* c, int count) {
        GMENU_OpenSlot(c, count, 0);
        GMENU_SetParents(c, count, nullptr);
        // The sprite calls GMENU_DrawSlot when R2D_Draw runs, so the controls appear only in a
        // later Frame. A negative number means that no sprite was added.
        const int sprite = R2D_AddSprite(0, 0, 0, 0, nullptr, GMENU_DrawSlot, -1, 0, 2, 0);
        ASSERT_GE(sprite, 0);
        GMENU_SetSlotSprite(0, sprite);
    }

    // Empty while the test can go on, otherwise the reason why it can't.
    std::string skip;
    // Row by row, kWidth pixels each: point (x, y) is at y * kWidth + x.
    std::vector<std::uint32_t> shot;
    sys::WindowId window = 0;
    bool loaded = false;
    testsupport::FakeInputDevices dev;
};

TEST_F(MenuOnOpenGL, ASlotOfEveryKindAndTheCursorDrawWhereTheyStand) {
    InChild([&] {
        GmenuControl* c = GMENU_AllocControls(6, 0, 0);
        GMENU_InitControl(&c[0], 60, 60, 1, nullptr);
        GMENU_InitRect(c[0].items, 0, 0, 0, 0x100, 1, 60, 40, 0xFFFF0000);
        GMENU_InitTextButton(&c[1], 200, 60, 0, 120, 24, "RESUME", nullptr, 0);
        GMENU_InitTextButton(&c[2], 200, 100, 0, 120, 24, "QUIT", nullptr, 0);
        GMENU_InitMeter(&c[3], 60, 160, 0, 140, 80, nullptr);
        GMENU_InitSpinner(&c[4], 60, 220, 0, "LEVEL", 120, 0, kLevels, 2, 0, 100, nullptr);
        GMENU_InitSlider(&c[5], 60, 280, 0, "VOLUME", 0, 20, 145, 11, 5, nullptr);
        // Links the two buttons, c[1] and c[2], so that the down key can move the focus from
        // RESUME to QUIT.
        GMENU_LinkVertical(&c[1], 2, 0);
        OpenSlot(c, 6);
        GMENU_SetFocus(&c[1], 0);
        Frame();

        // The rectangle covers x 60 to 120 and y 60 to 100, so (90, 80) is its centre and (130,
        // 80) lies 10 units past its right edge.
        EXPECT_EQ(Pixel(PX(90), PY(80)), 0xFF0000u) << "the rectangle";
        EXPECT_EQ(Pixel(PX(130), PY(80)), 0u) << "beside it";
        EXPECT_GT(Count(195, 55, 320, 80, 0xFFFF00), 10) << "the focused button is yellow";
        // Yellow and white differ only in blue, so finding no near-white pixel shows that none of
        // the label kept the unfocused colour.
        EXPECT_EQ(Count(195, 55, 320, 80, 0xFFFFFF, 0x10), 0);
        EXPECT_GT(Count(195, 95, 320, 120, 0xFFFFFF, 0x10), 10) << "the other one white";
        EXPECT_GT(Count(60, 160, 200, 180, 0x02A906, 0x10), 20) << "an 80 percent meter is green";
        EXPECT_GT(Count(55, 215, 110, 240, 0xFFFFFF, 0x10), 5) << "the spinner's label";

        // A key moves the focus: the colours follow.
        GMENU_PostUiEvent(2);
        // The posted event waits in its queue until this call, so a frame drawn without it would
        // still show the old focus.
        GMENU_PollInput();
        Frame();
        EXPECT_GT(Count(195, 95, 320, 120, 0xFFFF00), 10);
        EXPECT_GT(Count(195, 55, 320, 80, 0xFFFFFF, 0x10), 10);

        // The pointer: the cursor's white arrow stands where the mouse is.
        GMENU_EnablePointer();
        // Two places are needed: the second pass moves the cursor away, so the check after the
        // loop can look for traces at the first.
        for (const auto& at : {std::array<int, 2>{500, 400}, std::array<int, 2>{650, 150}}) {
            dev.mouseX = at[0];
            dev.mouseY = at[1];
            GMENU_PollInput();
            Frame();
            EXPECT_EQ(OVERLAYART_GetCursor()->Visible, 1);
            // Mouse positions are already window pixels, so PX and PY are not applied. For (500,
            // 400) the arrow must cover (501, 401) and leave (497, 397) black.
            EXPECT_TRUE(testsupport::NearColour(Pixel(at[0] + 1, at[1] + 1), 0xFFFFFF, 0x10))
                << at[0] << "," << at[1];
            EXPECT_EQ(Pixel(at[0] - 3, at[1] - 3), 0u) << "the arrow's tip is at the pointer";
        }
        EXPECT_EQ(Pixel(501, 401), 0u) << "the cursor left its old place";
        SaveBackBuffer(CRender::GetGfxDevice(), BesideTheProgram("menu_gl_slot.ppm"));
    });
}

TEST_F(MenuOnOpenGL, AListAndATableDrawOnlyTheirWindowAndFollowTheKeys) {
    InChild([&] {
        GmenuControl* c = GMENU_AllocControls(2, 0, 0);
        GmenuControl* rows = GMENU_AllocControls(4, 0, 0);
        // The rows stand 20 apart and are 18 high, in coordinates relative to the list. With the
        // list at y 60, row 0 covers 60 to 78 and row 1 covers 80 to 98.
        for (int i = 0; i < 4; ++i) {
            GMENU_InitControl(&rows[i], 0, 20 * i, 1, nullptr);
            GMENU_InitRect(rows[i].items, 0, 0, 0, 0x100, 1, 100, 18, kRowColours[i]);
        }
        GMENU_InitKeyScrollList(&c[0], rows, 4, 2, 100, 60, 100, 40, nullptr);
        // Three rows and three columns, a window of two: names 100 wide,
        // columns 50, rows 20.
        GMENU_InitStatTable(&c[1], 3, 3, 2, 2, 100, 50, 20, nullptr, 100, 200, nullptr);
        GMENU_SetStatRowHeader(&c[1], "NAME", 0, Number, nullptr);
        for (int k = 1; k <= 3; ++k)
            GMENU_SetStatColumn(&c[1], k, "COL", k, 1, Number, nullptr);
        // Comes after the header and the columns have been given Number, which supplies the text
        // of the cells.
        GMENU_FillStatTable(&c[1]);
        OpenSlot(c, 2);
        // The focus goes to a row inside the list, not to the list control, so the down key steps
        // from row to row.
        GMENU_SetFocus(&rows[0], 0);
        Frame();
        EXPECT_EQ(Pixel(PX(150), PY(65)), 0xFF0000u) << "the first row";
        EXPECT_EQ(Pixel(PX(150), PY(85)), 0x00FF00u);
        // Row 2 would start at y 100, exactly where the 40-high window ends, so y 105 must stay
        // black.
        EXPECT_EQ(Pixel(PX(150), PY(105)), 0u) << "the third row is out of the window";
        // The data cells of the selected column are drawn yellow, the other
        // column's white.
        const auto column = [&](int k, std::uint32_t rgb) {
            // The data columns start at 200, after the table's left edge at 100 and names 100
            // wide. Column 1 is counted over 200 to 245 and column 2 over 250 to 295; stopping 5
            // short keeps the neighbour's text out.
            return Count(float(200 + 50 * (k - 1)), 230, float(200 + 50 * k - 5), 270, rgb, 0x10);
        };
        EXPECT_GT(column(1, 0xFFFF00), 5);
        EXPECT_EQ(column(1, 0xFFFFFF), 0);
        EXPECT_GT(column(2, 0xFFFFFF), 5);

        // Two steps down take the focus from row 0 to row 2. The window holds two rows, so it
        // scrolls by just one and shows rows 1 and 2, green above blue.
        for (int i = 0; i < 2; ++i) {
            GMENU_PostUiEvent(2);
            GMENU_PollInput();
        }
        Frame();
        EXPECT_EQ(Pixel(PX(150), PY(65)), 0x00FF00u) << "scrolled by one row";
        EXPECT_EQ(Pixel(PX(150), PY(85)), 0x0000FFu);
        // After the scroll row 0 would lie at y 40 to 58, above the window, so red at y 45 would
        // mean that the list isn't clipped.
        EXPECT_EQ(Pixel(PX(150), PY(45)), 0u) << "the first row is not drawn above";

        // Moves the focus out of the list into the table, so that the next key event changes the
        // selected column and not the row.
        GMENU_SetFocus(GMENU_GetStatCell(&c[1], 0, 1), 0);
        GMENU_PostUiEvent(1);
        GMENU_PollInput();
        Frame();
        EXPECT_GT(column(2, 0xFFFF00), 5) << "the selection moved right";
        EXPECT_GT(column(1, 0xFFFFFF), 5);
        SaveBackBuffer(CRender::GetGfxDevice(), BesideTheProgram("menu_gl_lists.ppm"));
    });
}

} // namespace
