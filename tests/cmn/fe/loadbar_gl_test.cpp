// The render layer's immediate rectangles on the OpenGL backend, headless:
// the loading screen's bar is made of them.
#include "lib/cmn/render_zqgl/render.h"
#include "render_fixture.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The window, display mode, viewport and read-back buffer share this size. The third rectangle
// below is fitted to it: 50 + 46 = 96 and 30 + 34 = 64, so it ends at the last column and row.
constexpr int kWidth = 96, kHeight = 64;

class RectOnOpenGL : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        UseHeadlessVideo();
        IgnoreGlDriverAllocations(true);
        std::string error;
        auto gl = sys::GlGfxSystem::Create(&error);
        // A skip here returns from SetUp, yet GoogleTest still runs TearDown, so the shutdown
        // there also meets a render layer that was never opened.
        if (!gl)
            GTEST_SKIP() << "no SDL video: " << error;
        gl->Windows().RegisterClass("rect");
        const sys::WindowId window =
            gl->Windows().Create("rect", "rect", sys::WindowKind::Hidden, 0, 0, kWidth, kHeight);
        if (!window)
            GTEST_SKIP() << "no OpenGL window";
        setmainwindow(window, window, 0);
        // Ownership passes to the render layer here. On the earlier skips the smart pointer still
        // holds the system and frees it.
        CRender::InstallSystem(gl.release());
        ASSERT_TRUE(CRender::Init(false));
        if (!CRender::InitMode(kWidth, kHeight, 32, false, 0))
            GTEST_SKIP() << "no OpenGL device";
    }
    // The layer closes while driver allocations are still ignored, and only then is heap tracking
    // restored. The base TearDown calls Shutdown a second time.
    void TearDown() override {
        CRender::Shutdown();
        IgnoreGlDriverAllocations(false);
        RenderFixture::TearDown();
    }
    std::vector<std::uint32_t> BackBuffer() {
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        sys::GfxSurface* back = nullptr;
        EXPECT_EQ(CRender::GetDevice()->GetBackBuffer(0, &back), sys::gfx::OK);
        sys::GfxLockedRect locked{};
        if (back->LockRect(&locked, nullptr, sys::gfx::LOCK_READONLY) == sys::gfx::OK) {
            // Rows are copied one by one because Pitch, the surface's bytes per row, may exceed
            // the 96 * 4 bytes of a packed row. If the lock fails the result stays all zero.
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[y * kWidth],
                            static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                            kWidth * 4);
            back->UnlockRect();
        }
        // Gives back the surface reference from GetBackBuffer, whether or not the lock worked.
        back->Release();
        return pixels;
    }
};

TEST_F(RectOnOpenGL, DrawRectCoversExactlyItsPixelRectangle) {
    struct Case {
        float x, y, width, height;
        std::uint32_t colour;
    } cases[] = {
        {10, 12, 20, 7, 0xFF20C040}, {0, 0, 1, 1, 0xFFFFFFFF}, {50, 30, 46, 34, 0xFF0000FF}};
    for (const Case& c : cases) {
        CRender::BeginFrame(true);
        sys::GfxDevice* device = CRender::GetDevice();
        const sys::GfxViewport whole{0, 0, kWidth, kHeight, 0, 1};
        device->SetViewport(&whole);
        // Opaque black makes each pixel the rectangle leaves alone read as 0 in its low 24 bits.
        device->Clear(0, nullptr, sys::gfx::CLEAR_TARGET | sys::gfx::CLEAR_ZBUFFER, 0xFF000000,
                      1.0f, 0);
        // Immediate drawing culls nothing while culling (state 8) is off.
        device->SetRenderState(sys::gfx::RS_CULLMODE, 1);
        CRender::DrawRect(c.x, c.y, c.width, c.height, 0, c.colour, nullptr);
        CRender::EndFrame(true);
        const std::vector<std::uint32_t> pixels = BackBuffer();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Half-open on both axes: the first case covers columns 10 to 29 and rows 12 to
                // 18, while column 30 and row 19 stay black.
                const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                // The mask drops the top byte, so alpha takes no part in the comparison.
                wrong += (pixels[y * kWidth + x] & 0xFFFFFF) != (inside ? c.colour & 0xFFFFFF : 0u);
            }
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
        // Its corner pixels, and the ones just outside its edges.
        const int left = int(c.x), top = int(c.y), right = int(c.x + c.width) - 1,
                  bottom = int(c.y + c.height) - 1;
        EXPECT_EQ(pixels[top * kWidth + left] & 0xFFFFFF, c.colour & 0xFFFFFF);
        EXPECT_EQ(pixels[bottom * kWidth + right] & 0xFFFFFF, c.colour & 0xFFFFFF);
        // The second rectangle starts at column 0 and has no left neighbour to read.
        if (left > 0) {
            EXPECT_EQ(pixels[top * kWidth + left - 1] & 0xFFFFFF, 0u);
        }
        // The third rectangle ends at row 63, so the row below it would lie outside the buffer.
        if (bottom + 1 < kHeight) {
            EXPECT_EQ(pixels[(bottom + 1) * kWidth + right] & 0xFFFFFF, 0u);
        }
    }
}

} // namespace
