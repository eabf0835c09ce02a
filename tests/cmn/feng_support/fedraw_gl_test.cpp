// The front end drawn on Mesa's software driver (SDL's offscreen video):
// quads through the draw context's own view port and batch, read back.
#include "feng_support_fixture.h"

#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A 32-bit image of one colour, 8 x 8.
SHAPE* Solid(std::uint32_t pixel) {
    SHAPE* s = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
    for (int y = 0; s && y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            LE_store32(SHAPE_pixeladdress(s, x, y, 0), pixel);
    return s;
}

class FEDrawOnOpenGL : public FEngSupportTest {
protected:
    void StartRender() override {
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
    }
    void SetUp() override {
        FEngSupportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        FEDRAW_CreateContext();
        context = FEDRAW_GetContext();
        ASSERT_NE(context, nullptr);
        context->Setup(1);
        context->enabled = 1;
    }
    void TearDown() override {
        FE_DeleteDrawContext();
        ReleaseFrontEnd();
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        FEngSupportTest::TearDown();
    }
    std::uint32_t Pixel(int x, int y) { return BackBufferPixel(CRender::GetGfxDevice(), x, y); }
    // One frame: the screen cleared black, then the front end's drawing.
    template <class Draw> void Frame(Draw draw) {
        CRenderViewPort clear(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0, 0, 0);
        CRender::BeginFrame(true);
        clear.Begin();
        clear.Clear();
        clear.End();
        FEDRAW_Begin();
        draw();
        FEDRAW_End();
        CRender::EndFrame(true);
    }

    sys::WindowId window = 0;
    CFEDrawContext* context = nullptr;
};

TEST_F(FEDrawOnOpenGL, QuadsOfTheBatchShowThroughTheFrontEndsViewPort) {
    CTexture white;
    white.InitFromShape(Solid(0xFFFFFFFF), "WHIT", true);
    const float at[4][2] = {{100, 100}, {200, 100}, {200, 150}, {100, 150}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    Frame([&] {
        context->batch.SetTexture(&white);
        context->batch.SetMatrix(nullptr);
        context->batch.AddQuad(at, uv, red);
    });
    EXPECT_EQ(Pixel(150, 125), 0xFF0000u);
    EXPECT_EQ(Pixel(90, 125), 0u);
}

} // namespace
