/*
 * Draws with the render layer on a real OpenGL driver, without a display, and judges the result by
 * reading pixels from the back buffer. The fixture swaps the logging graphics system for the
 * OpenGL one, opens a window and skips its test where no driver is to be had. A typical test
 * builds textures, fonts or models in memory, draws one frame through a view port in screen space
 * and then probes points just inside and outside the expected shape. Memory handed over as raw
 * pointers, such as archives and model images, is declared before the objects that use it, so that
 * it outlives them.
 */
#include "fontwrite/font_writer.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_quad.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/images/shape.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/tar.h"
#include "render_layer_fixture.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmwrite.h"
#include "shapewrite/shape_writer.h"
#include "skin_figure.h"
#include "support/gl_driver.h"
#include "sys/gfx_gl.h"
#include "sys/winmsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

using namespace sys::gfx;

namespace {

// The render layer on the OpenGL backend, headless, in the shell's window.
class RenderOnOpenGL : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        std::string why;
        // Null where the driver cannot be started, with the reason in `why`; the test is then
        // skipped, not failed.
        std::unique_ptr<sys::GlGfxSystem> gl = HeadlessGlSystem(&why);
        if (!gl)
            GTEST_SKIP() << why;
        // InstallSystem replaces the system this pointed to, so the pointer is cleared. Helpers
        // that read the call log cannot be used in these tests.
        gfx = nullptr; // the null system is replaced
        CRender::InstallSystem(gl.release());
        // Written before the layer starts, so that the render methods are there when it looks for
        // them.
        WriteRenderMethods();
        ASSERT_TRUE(CRender::Init(false));
        // The shell's own window, as its display start-up makes it.
        window = sys::window_create("shell", 800, 600, false);
        ASSERT_NE(window, 0u);
        // Kept and not asserted here, so that each test can check it and show the printed output
        // as the reason.
        opened = CRender::InitMode(800, 600, window, false, 0);
    }
    void TearDown() override {
        // The device draws into the window, so the layer is shut down before the window is
        // destroyed. TearDown also runs after a skipped SetUp, when the window is still 0.
        CRender::Shutdown();
        if (window != 0)
            sys::window_destroy(window);
        IgnoreGlDriverAllocations(false);
        RenderLayerTest::TearDown();
    }
    // Pixel (x, y) of the back buffer, counted from the top, 0x00RRGGBB.
    std::uint32_t Pixel(int x, int y) { return BackBufferPixel(CRender::GetGfxDevice(), x, y); }

    // One frame of a full-screen view port in screen space (points are
    // pixels, depths 0 to -1), depth test always.
    template <class Draw> void ScreenFrame(Draw draw) {
        CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
        CRender::BeginFrame(true);
        // Both states are pushed before Begin, so the view port starts out with them, and popped
        // in reverse order after End. The clear colour is black, so an untouched pixel reads 0.
        RENDERSTATE_Push(4, 2);
        RENDERSTATE_Push(1, 0);
        viewPort.Begin();
        viewPort.Clear();
        draw();
        viewPort.End();
        RENDERSTATE_Pop(1);
        RENDERSTATE_Pop(4);
        CRender::EndFrame(true);
    }

    // Zero until SetUp has made the window; TearDown relies on that.
    sys::WindowId window = 0;
    bool opened = false;
};

TEST_F(RenderOnOpenGL, OpensInTheGivenWindowWithTheRenderMethodsAndClearsAViewPortsRectangle) {
    ASSERT_TRUE(opened) << Printed();
    EXPECT_NE(CRender::GetRenderMethods(), nullptr);
    EXPECT_EQ(ZQGL::GetDeviceWindow(), window);
    // The rectangle covers x 100 to 299 and y 50 to 199. Two opposite corners must be green, and
    // points one step beyond the left, right and bottom edges must not be.
    CRenderViewPort viewPort(100, 50, 200, 150, 25, 24000, nullptr, nullptr, 0.0f, 1.0f, 0.0f);
    CRender::BeginFrame(true);
    viewPort.Begin();
    viewPort.Clear();
    viewPort.End();
    CRender::EndFrame(true);
    EXPECT_EQ(Pixel(100, 50), 0x00FF00u);
    EXPECT_EQ(Pixel(299, 199), 0x00FF00u);
    EXPECT_EQ(Pixel(99, 50), 0u);
    EXPECT_EQ(Pixel(300, 120), 0u);
    EXPECT_EQ(Pixel(150, 200), 0u);
}

TEST_F(RenderOnOpenGL, AdditiveQuadsInsideAStencilMarkDrawTheirOverlapOnce) {
    ASSERT_TRUE(opened) << Printed();
    // The layer's own 32-bit depth request settles on 24 bits with 8 of stencil.
    ZQGL::Device* context = CRender::GetContext();
    // The marks below depend on stencil bits, so their presence is checked first. Otherwise a
    // failure in the pixels would not say why.
    ASSERT_EQ(context->GetStencilBits(), 8u);
    ASSERT_EQ(context->depthStencilFormat, FMT_D24S8);
    int first = 0, colour = 0, depth = 0;
    CRender::GetBitDepths(&first, &colour, &depth);
    EXPECT_EQ(depth, 32) << "no step down was needed";

    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
    CRender::BeginFrame(true);
    RENDERSTATE_Push(4, 2); // screen space: points are pixels
    viewPort.Begin();
    viewPort.Clear();       // target, depth and stencil
    RENDERSTATE_Push(1, 0); // depth test always
    RENDERSTATE_Push(2, 2); // additive
    // A quarter of full red: two layers add up to 0x80, well short of saturating, so one and two
    // draws stay distinguishable.
    const std::uint32_t dim = 0xFF400000;
    // Called before the mark begins, so that this pair of rectangles has a reference value of its
    // own.
    CRender::NextStencilReference();
    CRender::BeginStencilMarkIfAvailable();
    // The first rectangle covers 100 to 199 both ways and the second 150 to 249. They share 150 to
    // 199, where (175, 175) is probed.
    CRender::DrawRect(100, 100, 100, 100, 0, dim, nullptr);
    CRender::DrawRect(150, 150, 100, 100, 0, dim, nullptr);
    CRender::EndStencilMarkIfAvailable();
    // The same pair without a mark, for comparison.
    CRender::DrawRect(400, 100, 100, 100, 0, dim, nullptr);
    // The same layout moved 300 pixels to the right, so its overlap is probed at (475, 175).
    CRender::DrawRect(450, 150, 100, 100, 0, dim, nullptr);
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
    viewPort.End();
    CRender::EndFrame(true);

    EXPECT_EQ(Pixel(120, 120), 0x400000u);
    EXPECT_EQ(Pixel(175, 175), 0x400000u) << "the overlap drawn once";
    EXPECT_EQ(Pixel(230, 230), 0x400000u);
    EXPECT_EQ(Pixel(475, 175), 0x800000u) << "without the mark it adds up";
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, ATextureViewPortRendersIntoItsTextureWhichSamplesUpright) {
    ASSERT_TRUE(opened) << Printed();
    // Cleared to blue, so blue in the result comes from the clear and green from the band.
    CRenderViewPortTexture target(0, 0, 64, 64, 25, 24000, nullptr, nullptr, 0, 0, 1);
    ASSERT_NE(target.GetColourTarget(), nullptr);
    sys::GfxTexture* texture = target.GetColourTarget()->GetTexture();
    ASSERT_NE(texture, nullptr);
    CRenderViewPort screen(0, 0, 800, 600, 25, 24000);

    CRender::BeginFrame(true);
    // Into the texture: blue, with a green band over its top half.
    RENDERSTATE_Push(4, 2); // screen space: points are pixels
    RENDERSTATE_Push(1, 0); // depth test always
    target.Begin();
    target.Clear();
    CRender::DrawRect(0, 0, 64, 32, 0, 0xFF00FF00, nullptr);
    // Ended before the screen's Begin: the texture has to stop being the target before it can be
    // sampled.
    target.End();
    // These go before the second pass, whose vertices already carry screen positions.
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
    // The texture on the screen at (100, 100), its first row at the top.
    screen.Begin();
    screen.Clear();
    sys::GfxDevice* device = CRender::GetGfxDevice();
    // The order of the fields is what the device reads: position with rhw, colour, then one pair
    // of texture coordinates. sizeof(Vertex), 28 bytes, is passed as the distance between
    // vertices.
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    const Vertex quad[4] = {{100, 100, 0, 1, 0xFFFFFFFF, 0, 0},
                            {164, 100, 0, 1, 0xFFFFFFFF, 1, 0},
                            {100, 164, 0, 1, 0xFFFFFFFF, 0, 1},
                            {164, 164, 0, 1, 0xFFFFFFFF, 1, 1}};
    device->SetRenderState(RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    device->SetTexture(0, texture);
    // Takes the texture's colour alone, so the vertex colours have no part in the result.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetVertexShader(0x004 | 0x040 | 0x100);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), OK);
    // Unbound so that the device is not left with a texture that dies with `target` at the end of
    // the test.
    device->SetTexture(0, nullptr);
    screen.End();
    CRender::EndFrame(true);

    // The quad is 64 pixels high like the texture, so this point shows row 8, inside the green
    // band, and the next one row 56, below it. An upside-down texture would swap the two colours.
    EXPECT_EQ(Pixel(132, 108), 0x00FF00u) << "the texture's top row is on top";
    EXPECT_EQ(Pixel(132, 156), 0x0000FFu);
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, DrawRectCoversExactlyItsPixelRectangle) {
    ASSERT_TRUE(opened) << Printed();
    // A rectangle in the open, a single pixel in the top left corner, and one that ends exactly at
    // the bottom right of the 800 x 600 screen.
    struct Case {
        float x, y, width, height;
        std::uint32_t colour;
    } cases[] = {
        {10, 12, 20, 7, 0xFF20C040}, {0, 0, 1, 1, 0xFFFFFFFF}, {700, 530, 100, 70, 0xFF0000FF}};
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        CRender::BeginFrame(true);
        RENDERSTATE_Push(4, 2); // screen space: points are pixels
        RENDERSTATE_Push(1, 0); // depth test always
        viewPort.Begin();
        viewPort.Clear();
        CRender::DrawRect(c.x, c.y, c.width, c.height, 0, c.colour, nullptr);
        viewPort.End();
        RENDERSTATE_Pop(1);
        RENDERSTATE_Pop(4);
        CRender::EndFrame(true);
        // Last covered pixel, not one past it: {10, 12, 20, 7} spans x 10 to 29 and y 12 to 18.
        const int left = int(c.x), top = int(c.y), right = int(c.x + c.width) - 1,
                  bottom = int(c.y + c.height) - 1;
        // Pixel returns no alpha, so it is masked off before comparing.
        const std::uint32_t rgb = c.colour & 0xFFFFFF;
        EXPECT_EQ(Pixel(left, top), rgb) << c.x << "," << c.y;
        EXPECT_EQ(Pixel(right, bottom), rgb) << c.x << "," << c.y;
        EXPECT_EQ(Pixel((left + right) / 2, (top + bottom) / 2), rgb);
        // A neighbour is probed just where one exists on the screen; the rectangle at (0, 0) has
        // none to the left or above.
        if (left > 0) {
            EXPECT_NE(Pixel(left - 1, top), rgb) << "left of " << c.x;
        }
        if (top > 0) {
            EXPECT_NE(Pixel(left, top - 1), rgb) << "above " << c.y;
        }
        if (right + 1 < 800) {
            EXPECT_NE(Pixel(right + 1, bottom), rgb) << "right of " << c.x;
        }
        if (bottom + 1 < 600) {
            EXPECT_NE(Pixel(right, bottom + 1), rgb) << "below " << c.y;
        }
    }
}

} // namespace

namespace {

// An image of one colour, in the arena as the access records need it.
// 8-bit images index a palette whose entry 1 is red and entry 2 green.
SHAPE* Solid(int bits, int side, std::uint32_t pixel) {
    // Gives null if the image cannot be made. The callers pass the result to InitFromShape with
    // true and do not free it themselves.
    SHAPE* s = SHAPE_create(side, side, bits, bits == 8 ? 32 : 0, 0, 0, 0, 0);
    if (s == nullptr)
        return nullptr;
    // Only the 8-bit images are made with a palette. Its entries are four bytes each, so offset 4
    // is entry 1 and offset 8 entry 2; the rest are zeroed.
    if (SHAPE* palette = SHAPE_findpalette(s)) {
        std::memset(SHAPE_pixels(palette), 0, std::size_t(SHAPE_width(palette)) * 4);
        LE_store32(SHAPE_pixels(palette) + 4, 0xFFFF0000);
        LE_store32(SHAPE_pixels(palette) + 8, 0xFF00FF00);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The address is asked for per pixel, so nothing here assumes how long a row is in
            // memory.
            std::uint8_t* p = SHAPE_pixeladdress(s, x, y, 0);
            if (bits == 32)
                LE_store32(p, pixel);
            else if (bits == 16)
                LE_store16(p, pixel);
            else
                *p = std::uint8_t(pixel);
        }
    return s;
}

TEST_F(RenderOnOpenGL, ABlitAfterTheFirstDrawShowsInTheNextFrame) {
    ASSERT_TRUE(opened) << Printed();
    struct Case {
        // The same red and green in three forms: full 32-bit colours, 16-bit values with five bits
        // of red and six of green, and the palette entries that Solid sets up.
        int bits;
        std::uint32_t red, green;
    } cases[] = {{32, 0xFFFF0000, 0xFF00FF00}, {16, 0xF800, 0x07E0}, {8, 1, 2}};
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        CTexture dst, src;
        dst.InitFromShape(Solid(c.bits, 8, c.red), "DST", true);
        src.InitFromShape(Solid(c.bits, 4, c.green), "SRC", true);
        ASSERT_NE(dst.GetShape(), nullptr);
        ASSERT_NE(dst.GetTAR()->GetTexture(), nullptr) << c.bits;
        ASSERT_EQ(dst.GetTAR()->GetShape(), dst.GetShape()) << c.bits;
        // The 8 x 8 texture is drawn 80 pixels wide, which makes ten screen pixels to a texel.
        const RenderPoint points[4] = {{0, 0, 0}, {80, 0, 0}, {80, 80, 0}, {0, 80, 0}};
        const RenderTexCoord uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // White leaves the texture's colours unchanged.
        const std::uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        // Frame 0 draws the texture before anything is copied into it. The blit comes between the
        // frames, so frame 1 shows whether a texture already used for drawing picks up the change.
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1) {
                // Copies the 4 x 4 green image to the top left corner, which is screen area 0 to
                // 39. So (10, 10) turns green while (70, 70) stays red.
                ASSERT_TRUE(CRender::BlitTexture(&dst, &src, 0, 0, 3));
            }
            CRender::BeginFrame(true);
            RENDERSTATE_Push(4, 2);
            viewPort.Begin();
            viewPort.Clear();
            CRender::DrawTexturedQuad(points, uvs, white, &dst, nullptr);
            viewPort.End();
            RENDERSTATE_Pop(4);
            CRender::EndFrame(true);
            EXPECT_EQ(Pixel(10, 10), frame == 0 ? 0xFF0000u : 0x00FF00u)
                << c.bits << " bits, frame " << frame;
            EXPECT_EQ(Pixel(70, 70), 0xFF0000u) << c.bits << " bits, frame " << frame;
        }
    }
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, TextShowsItsGlyphPixelsWhereItIsDrawn) {
    ASSERT_TRUE(opened) << Printed();
    // Glyph 'A': the sheet's left 8 x 8 pixels (entry 1, white), the rest clear.
    std::vector<std::uint8_t> sheet(8 * 8, 0);
    // A row of the 16-pixel sheet is eight bytes at four bits a pixel. Filling the first four
    // bytes with 0x11 sets the left eight pixels to entry 1.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            sheet[std::size_t(y) * 8 + x] = 0x11;
    // Both glyphs are 8 x 8; 'B' starts at column 8 of the sheet, which is the half left clear.
    ArenaBytes data(fontwrite::FontWriter()
                        .glyph({'A', 8, 8, 0, 0, 9, 0, 0})
                        .glyph({'B', 8, 8, 8, 0, 9, 0, 0})
                        .sheet(16, 8)
                        .sheetpixels(sheet)
                        .palette({0x00000000, 0xFFFFFFFF})
                        .build());
    CRenderFont font(data.data(), data.size(), false);
    ASSERT_NE(font.GetFont(), nullptr);
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    CRender::BeginFrame(true);
    viewPort.Begin();
    viewPort.Clear();
    font.DrawText(100, 50, "AB");
    viewPort.End();
    CRender::EndFrame(true);
    // Edges lie on pixel centres, so only the glyphs' insides are exact.
    for (int y = 51; y < 57; ++y)
        for (int x = 102; x < 107; ++x)
            EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    // Just left of, above and below 'A', which stands at (100, 50) and is eight pixels each way.
    EXPECT_EQ(Pixel(98, 53), 0u);
    EXPECT_EQ(Pixel(104, 48), 0u);
    EXPECT_EQ(Pixel(104, 60), 0u);
    // 'B' follows 'A' here. Any white would mean that its texture coordinates reach into the
    // neighbouring glyph.
    for (int x = 111; x < 117; ++x)
        EXPECT_EQ(Pixel(x, 53), 0u) << "'B' is clear in the sheet: " << x;
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, QuadsGivenAroundTheirEdgeDrawWithoutATwist) {
    ASSERT_TRUE(opened) << Printed();
    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    // The corners run round the outline, whereas a triangle strip wants them crosswise, as 0, 1,
    // 3, 2. The sides are slanted so that the shape is no plain rectangle.
    const RenderPoint points[4] = {{100, 100, 0}, {300, 120, 0}, {280, 300, 0}, {120, 280, 0}};
    const std::uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    CRender::BeginFrame(true);
    RENDERSTATE_Push(4, 2);
    RENDERSTATE_Push(1, 0);
    viewPort.Begin();
    viewPort.Clear();
    CRender::DrawQuad(points, white, nullptr);
    viewPort.End();
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
    CRender::EndFrame(true);
    // Inside near each edge's middle and at the centre: a twisted strip
    // leaves two of these out.
    for (auto [x, y] : {std::pair{200, 115}, {285, 210}, {200, 285}, {115, 190}, {200, 200}})
        EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
    // One pixel outside the first corner.
    EXPECT_EQ(Pixel(99, 99), 0u);
}

TEST_F(RenderOnOpenGL, AFittedSplitTextureSamplesOnlyItsOwnRectangle) {
    ASSERT_TRUE(opened) << Printed();
    // 16 x 16: the left half red, the right half green.
    shapewrite::ShapeImage image;
    image.width = image.height = 16;
    // Each pixel is stored low byte first, so the order in memory is blue, green, red, alpha.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t c = x < 8 ? 0xFFFF0000 : 0xFF00FF00;
            for (int b = 0; b < 4; ++b)
                image.pixels.push_back(std::uint8_t(c >> (8 * b)));
        }
    // The first name is that of the whole image; the two after it name the rectangles listed
    // below, in the same order.
    const std::string text = "ICON,LEFT,RGHT";
    image.hascomment = true;
    image.comment.assign(text.begin(), text.end() + 1);
    image.hasentries = true;
    // Two rectangles as x, y, width, height in 32-bit numbers, low byte first: {0, 0, 8, 16} for
    // LEFT and {8, 0, 8, 16} for RGHT.
    for (int v : {0, 0, 8, 16, 8, 0, 8, 16})
        for (int b = 0; b < 4; ++b)
            image.entrylist.push_back(std::uint8_t(std::uint32_t(v) >> (8 * b)));
    ArenaBytes archive(shapewrite::ShapeArchiveWriter().add("SPLT", image).build());
    CTextureFile file(archive.data(), archive.size(), false);
    // One image yields two textures, one for each rectangle, which share its pixels.
    ASSERT_EQ(file.CreateTextures(true), 2);
    CTexture* right = file.FindTexture("RGHT");
    ASSERT_NE(right, nullptr);

    CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000, nullptr, nullptr, 0.0f, 0.0f, 0.0f);
    const CFVector4 corners[4] = {
        {100, 100, 0, 1}, {164, 100, 0, 1}, {164, 164, 0, 1}, {100, 164, 0, 1}};
    CRender::BeginFrame(true);
    RENDERSTATE_Push(4, 2);
    RENDERSTATE_Push(1, 0);
    viewPort.Begin();
    viewPort.Clear();
    // No texture coordinates are passed: the call has to fit them to the texture's own rectangle,
    // not to the whole 16 x 16 image.
    CRender::DrawTexturedQuadFit(corners, 0xFFFFFFFF, right, nullptr);
    viewPort.End();
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
    CRender::EndFrame(true);
    // Samples every sixth pixel from 101 to 161 both ways. A quad showing the whole image would be
    // red in its left half.
    for (int y = 101; y < 163; y += 6)
        for (int x = 101; x < 163; x += 6)
            EXPECT_EQ(Pixel(x, y), 0x00FF00u) << x << "," << y;
    EXPECT_EQ(Pixel(101, 130), 0x00FF00u) << "no red bleeds in at the left edge";
    file.ReleaseTextures(); // before the memory goes
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, AQuadObjectCoversExactlyItsPixelRectangleInItsTexture) {
    ASSERT_TRUE(opened) << Printed();
    shapewrite::ShapeImage image;
    image.width = image.height = 8;
    // 64 pixels of one colour, written low byte first.
    for (int i = 0; i < 64; ++i)
        for (int b = 0; b < 4; ++b)
            image.pixels.push_back(std::uint8_t(0xFF30C060u >> (8 * b)));
    ArenaBytes archive(shapewrite::ShapeArchiveWriter().add("TILE", image).build());
    CTextureFile file(archive.data(), archive.size(), false);
    ASSERT_EQ(file.CreateTextures(true), 1);
    CTexture* tile = file.FindTexture("TILE");
    ASSERT_NE(tile, nullptr);

    struct Case {
        // A size of -1 stands for the texture's own: the second quad is 8 x 8 and covers 700 to
        // 707 by 530 to 537.
        float x, y, width, height;
    } cases[] = {{10, 12, 20, 7}, {700, 530, -1, -1}, {0, 0, 1, 1}};
    for (const Case& c : cases) {
        CRenderObjQuad quad;
        // The depth of -0.5 lies in the middle of the range that ScreenFrame shows.
        quad.Setup({c.x, c.y, -0.5f, c.width, c.height, tile});
        ScreenFrame([&] { quad.Render(); });
        // Works out the expected size by the same rule, with 8 for the side of the texture.
        const float w = c.width < 0 ? 8 : c.width, h = c.height < 0 ? 8 : c.height;
        const int left = int(c.x), top = int(c.y), right = int(c.x + w) - 1,
                  bottom = int(c.y + h) - 1;
        const std::uint32_t rgb = 0x30C060;
        EXPECT_EQ(Pixel(left, top), rgb) << c.x << "," << c.y;
        EXPECT_EQ(Pixel(right, bottom), rgb) << c.x << "," << c.y;
        if (left > 0) {
            EXPECT_EQ(Pixel(left - 1, top), 0u) << "left of " << c.x;
        }
        if (top > 0) {
            EXPECT_EQ(Pixel(left, top - 1), 0u) << "above " << c.y;
        }
        // No bounds check is needed: the case furthest to the right ends at 707, and the lowest at
        // 537.
        EXPECT_EQ(Pixel(right + 1, bottom), 0u) << "right of " << c.x;
        EXPECT_EQ(Pixel(right, bottom + 1), 0u) << "below " << c.y;
    }
    file.ReleaseTextures();
}

} // namespace

namespace {

// A model object of two variations over one textured unit square: each
// variation's item samples its own texture slot record.
std::vector<std::uint8_t> TwoVariationSquare() {
    rmwrite::MethodObject object;
    // Two triangles over (0, 0) .. (1, 1): position, texture coordinates.
    const float square[6][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                                {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    // Both variations use this one copy of the six vertices.
    const std::uint32_t vertices = object.AddData(square, sizeof square);
    rmwrite::Technique glsl;
    glsl.assignments = {rmwrite::TextureBind(0, 0)};
    const std::string vertex =
        "void main() {\n"
        "    vec4 p = vec4(v0.xyz, 1.0);\n"
        "    oPos = vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3]));\n"
        "    oT0 = v7;\n"
        "}\n";
    // Packs shader source into a token stream: a version word, a comment token with its length in
    // words in the upper half, the text, and an end token. The text starts with a marker naming
    // its language.
    auto tokens = [](std::uint32_t version, const std::string& text) {
        // Length 8 takes in the zero after the seven characters, so the marker fills two whole
        // words.
        std::string payload = std::string("GLSL330", 8) + text;
        // Rounds up to whole words and leaves room for at least one closing zero. The pixel shader
        // below has 43 characters: with the marker that is 51 bytes, padded to 52, or 13 words.
        payload.resize((payload.size() + 1 + 3) / 4 * 4, '\0');
        std::vector<std::uint32_t> t = {version, 0xFFFEu | std::uint32_t(payload.size() / 4) << 16};
        const std::size_t at = t.size();
        t.resize(at + payload.size() / 4);
        std::memcpy(&t[at], payload.data(), payload.size());
        t.push_back(0x0000FFFFu);
        return t;
    };
    // The vertex shader multiplies the position by the four matrix rows in c[0] to c[3] and passes
    // v7 on as texture coordinates. The pixel shader returns the texel alone, so the squares show
    // their texture's exact colour.
    glsl.passes.push_back({{rmwrite::VertexShader(tokens(0xFFFE0101u, vertex)),
                            rmwrite::PixelShader(tokens(
                                0xFFFF0101u, "void main() { oC0 = texture(s0, oT0.xy); }\n"))}});
    rmwrite::Effect effect;
    effect.declaration = {0x20000000, 0x40020000, 0x40010007, 0xFFFFFFFF};
    effect.techniques = {glsl};
    // Entries: 0 header, 1 version, 2 stream, 3 texture slot record, 4 matrix.
    rmwrite::Program p;
    p.Add(0);
    p.Add(1);
    // 20 is the size of a vertex in bytes, five floats. The address of the vertex data is filled
    // in by Point.
    const std::uint32_t stream = p.Add(4, {0, 20, 0x102, 0, 0, 0, 6, 1, 0});
    p.Point(stream + 6, vertices);
    p.Add(9, {0, 0});
    p.Add(12, {0});
    p.Draw(16);
    p.End();
    rmwrite::MethodOptions options;
    options.streams = true;
    const std::uint32_t method =
        object.AddMethod("square", &p, rmwrite::Serialise(effect), options);
    // Six vertices forming two triangles.
    const std::uint32_t header = object.AddWords({0, 6, 2, 0});
    std::vector<std::uint8_t> tar(48, 0);
    std::memcpy(&tar[4], "fail", 4);
    const std::vector<std::uint8_t> zeros(112, 0);
    for (int v = 0; v < 2; ++v) {
        const std::string suffix = v == 0 ? "" : ".variation1";
        // Each variation gets a record of its own, so binding a texture to one leaves the other
        // alone. Sharing it would make both squares show whichever texture was bound last.
        const std::uint32_t record = object.AddData(tar.data(), tar.size());
        object.AddTyped("ZQGL::TAR", "skin" + std::to_string(v), record, 48);
        // The pairs follow the order of the program's entries: header, version, stream, record,
        // matrix. The last data word is redirected below; it lies 4 + 4 * 8 + 4 = 40 bytes into
        // the item.
        const std::uint32_t item = object.AddItem(
            method, {{1, header}, {0, -1}, {0, -1}, {1, record}, {1, -1}}, 200 + std::uint32_t(v));
        // Entry 4's data word (after the method word and four pairs) is the
        // published matrix itself.
        object.RelocateTo(item + 4 + 4 * 8 + 4, "ZQGL::ViewPort::gpModelViewProjectionMatrix");
        rmwrite::ModelSpec spec;
        // Centred on the unit square. The radius of 2 is ample, since its corners are about 0.71
        // away.
        spec.sphere[0] = spec.sphere[1] = 0.5f;
        spec.radius = 2;
        // 5 is the number of pairs in the item above.
        spec.parts = {{"square", true, {{item, 5}}}};
        spec.textureSlots = {{"skin", {record}}};
        spec.variables = {{"GeoPrimState.square", 68, object.AddData(zeros.data(), 68)},
                          {"Light.square", 112, object.AddData(zeros.data(), 112)}};
        object.AddModel("square" + suffix, spec);
    }
    return object.Write();
}

TEST_F(RenderOnOpenGL, TwoVariationsDrawnByTwoObjectsShowTheirOwnTextures) {
    ASSERT_TRUE(opened) << Printed();
    // The images outlive the records bound to them.
    CTexture red, green;
    red.InitFromShape(Solid(32, 8, 0xFFFF0000), "SKIN", true);
    green.InitFromShape(Solid(32, 8, 0xFF00FF00), "SKIN", true);
    ArenaBytes image(TwoVariationSquare());
    CRenderFastModel model("square", image.data(), int(image.size()), false);
    // Guards against missing data, so a failed load shows up as 0 variations with the printed
    // reason and not as a crash.
    ASSERT_EQ(model.GetData() != nullptr ? model.GetData()->variations : 0, 2) << Printed();
    // The order of the declarators matters: left is made first and gets variation 0, right gets
    // variation 1. The two assertions below pin this down.
    CRenderObjFastModel left(&model), right(&model);
    ASSERT_EQ(left.variation, 0);
    ASSERT_EQ(right.variation, 1);
    left.BindAllTextures(red.GetTAR());
    right.BindAllTextures(green.GetTAR());
    // 40-pixel squares at (100, 100) and (300, 100), in the screen's depth range.
    for (CRenderObjFastModel* o : {&left, &right}) {
        // Scale 40 on the diagonal and the position in the last row. The left square covers x 100
        // to 139, so (200, 120) falls in the gap between the two and (120, 150) below them.
        o->transform = CFMatrix4(40, 0, 0, 0, 0, 40, 0, 0, 0, 0, 1, 0, o == &left ? 100.0f : 300.0f,
                                 100, -0.5f, 1);
    }
    ScreenFrame([&] {
        left.Render();
        right.Render();
    });
    EXPECT_EQ(Pixel(120, 120), 0xFF0000u);
    EXPECT_EQ(Pixel(320, 120), 0x00FF00u);
    EXPECT_EQ(Pixel(200, 120), 0u);
    EXPECT_EQ(Pixel(120, 150), 0u);
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, FiftyInstancesOfAGroupDrawAtTheirPlaces) {
    ASSERT_TRUE(opened) << Printed();
    CTexture red;
    red.InitFromShape(Solid(32, 8, 0xFFFF0000), "SKIN", true);
    ArenaBytes image(TwoVariationSquare());
    CRenderFastModel model("square", image.data(), int(image.size()), false);
    ASSERT_NE(model.GetFirstModel(), nullptr) << Printed();
    {
        // A short-lived object does the binding. The texture stays bound after it is gone, because
        // the records belong to the model's image.
        CRenderObjFastModel binder(&model);
        binder.BindAllTextures(red.GetTAR());
    }
    // The count is static, so it is set to a known value before Init in case an earlier user left
    // it raised.
    ZQGL::InstancePool::users = 0;
    ASSERT_TRUE(ZQGL::InstancePool::Init(50));
    // Group 0 is built from the model's first variation, after its texture has been bound.
    ASSERT_NE(ZQGL::InstancePool::CreateGroup(0, model.GetFirstModel(), 0), nullptr);
    {
        // Scoped so that the array is gone before the pool's groups are released below.
        ZQGL::InstanceArrayObject crowd;
        ASSERT_TRUE(crowd.Reserve(50));
        // Ten columns and five rows of 10-pixel squares, 60 pixels apart.
        for (int i = 0; i < 50; ++i)
            crowd.SetTransform(i, 20.0f + 60 * (i % 10), 20.0f + 60 * (i / 10), -0.5f, 0, 10, 0);
        ScreenFrame([&] { crowd.Render(); });
        // Counts the instances that were drawn, so a shortfall shows here before any pixel is
        // read.
        EXPECT_EQ(ZQGL::InstancePool::GetGroup(0)->drawnCount, 50);
        for (int i = 0; i < 50; ++i) {
            // The same grid as above: instance 23 is column 3, row 2, at (200, 140), and spans 10
            // pixels. The point 30 to its right lies in the gap before the next column at 260.
            const int x = 20 + 60 * (i % 10), y = 20 + 60 * (i / 10);
            EXPECT_EQ(Pixel(x + 5, y + 5), 0xFF0000u) << "instance " << i;
            EXPECT_EQ(Pixel(x + 30, y + 5), 0u) << "right of instance " << i;
        }
    }
    ZQGL::InstancePool::Release(); // the groups
    ZQGL::InstancePool::Init(0);
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, AWrittenBoxDrawsItsTextureInItsMaterialColour) {
    ASSERT_TRUE(opened) << Printed();
    CTexture red;
    red.InitFromShape(Solid(32, 8, 0xFFFF0000), "SKIN", true);
    rmwrite::ModelWriter writer;
    // The last two arguments choose an unlit material and the texture slot "skin", so no light is
    // needed to get an exact colour.
    ASSERT_TRUE(writer.AddPart("body", rmwrite::Box(1, 1, 1), "Unlit", "skin"));
    ArenaBytes image(writer.Write("crate"));
    CRenderFastModel model("crate", image.data(), int(image.size()), false);
    CRenderObjFastModel crate(&model);
    ASSERT_EQ(crate.partCount, 1) << Printed();
    crate.BindAllTextures(red.GetTAR());
    // White, so that the texture's red arrives unchanged.
    crate.SetColour(0, 0xFFFFFFFF);
    // 40 pixels wide at (500, 300), flat enough for the screen's depth range.
    crate.transform = CFMatrix4(40, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0.01f, 0, 500, 300, -0.5f, 1);
    // The unit box is centred on its position and so reaches 20 pixels each way. (485, 315) lies
    // within that and (530, 300) outside.
    ScreenFrame([&] { crate.Render(); });
    EXPECT_EQ(Pixel(500, 300), 0xFF0000u);
    EXPECT_EQ(Pixel(485, 315), 0xFF0000u);
    EXPECT_EQ(Pixel(530, 300), 0u);
}

} // namespace

namespace {

TEST_F(RenderOnOpenGL, ASkinnedCapsuleBendsWithItsPosedFigure) {
    ASSERT_TRUE(opened) << Printed();
    SkinFigure figure;
    // Start has to succeed before the skeleton is used by the skin below.
    ASSERT_TRUE(figure.Start()) << Printed();
    CTexture red;
    red.InitFromShape(Solid(32, 8, 0xFFFF0000), "SKIN", true);
    ArenaBytes image(SkinFigure::Model());
    CRenderFastModel model("figure", image.data(), int(image.size()), false);
    // Follows part 0 of the figure's skeleton and asks it for the pose at each render.
    RenderSkin skin(&model, &figure.skeleton, 0);
    ASSERT_EQ(skin.partCount, 1) << Printed();
    skin.BindAllTextures(red.GetTAR());
    skin.SetColour(0, 0xFFFFFFFF);
    // Lit from both sides of the screen, so every facet facing it shows.
    skin.SetLight(0, CFVector3(0, 0, 1), 0xFFFFFFFF);
    skin.SetLight(1, CFVector3(0, 0, -1), 0xFFFFFFFF);
    // 40 pixels a unit from (400, 200), flat enough for the screen's depth range.
    skin.transform = CFMatrix4(40, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0.01f, 0, 400, 200, -0.5f, 1);
    // Repeats the skin's transform for a point of the figure: (0, 1) in its units is pixel (400,
    // 240), and positive y runs down the screen.
    auto screen = [](const float p[3]) {
        return std::pair{int(400 + 40 * p[0]), int(200 + 40 * p[1])};
    };
    // Shading varies from facet to facet, so a point counts as covered once its red exceeds 0x20,
    // without comparing exact colours.
    auto lit = [&](std::pair<int, int> at) { return (Pixel(at.first, at.second) >> 16) > 0x20; };
    // Straight, a quarter turn one way, and an eighth of a turn the other way.
    for (float bend : {0.0f, 1.5707964f, -0.7853982f}) {
        SCOPED_TRACE(bend);
        figure.Bend(bend);
        ScreenFrame([&] { skin.Render(); });
        float middle[3], tip[3];
        // Read after the frame, whose render has asked the skeleton for the new pose.
        figure.ArmPoint(0.5f, middle);
        figure.ArmPoint(0.9f, tip);
        // Half a unit below the root, which the bend must not move.
        EXPECT_TRUE(lit({400, 220})) << "the root's capsule stays";
        EXPECT_TRUE(lit(screen(middle))) << "the arm where the figure holds it";
        EXPECT_TRUE(lit(screen(tip)));
        // (400, 272) is 1.8 units below the root, where the straight arm reaches. The check is
        // left out for the straight pose, in which that place is covered.
        if (bend != 0.0f) {
            EXPECT_FALSE(lit({400, 272})) << "nothing where the straight arm was";
        }
    }
    // The straight arm ran down the screen; the quarter turn put it across.
    figure.Bend(1.5707964f);
    // No frame is drawn here, so the pose is requested directly before the arm's point is read.
    figure.Part()->GetMatrices(1, 0);
    float tip[3];
    figure.ArmPoint(1.0f, tip);
    // The arm is one unit long and hinged one unit below the root, so a quarter turn leaves its
    // tip level with the hinge at y = 1. The sign of x is left open, so this does not fix which
    // side it turns to.
    EXPECT_NEAR(std::fabs(tip[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(tip[1], 1.0f, 1e-5f);
}

} // namespace
