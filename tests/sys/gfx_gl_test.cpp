/*
 * Draws through the OpenGL device and checks the pixels that come back, along with result codes
 * and reported capabilities. A base fixture builds system, hidden 800 x 600 window and device in
 * that order, and skips the test where one of them can't be had. Derived fixtures add textures,
 * lights or blended vertices on top and end in the same cycle: set state, clear, draw, read back
 * one or more pixels. Device state persists between draws within a test, so later steps often
 * build on earlier ones, while each test starts with a new device.
 */
#include "sys/gfx_gl.h"

#include "gfx_state_checks.h"
#include "support/gl_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace sys;
using namespace sys::gfx;

namespace {

// Runs headless on SDL's offscreen driver unless the caller chose another.
struct GlDeviceTest : ::testing::Test {
    // Owns the windows and must outlive the device, so TearDown releases the device first.
    std::unique_ptr<GlGfxSystem> system;
    GfxDevice* device = nullptr;
    // Kept after SetUp because tests read the window from it and change its fields for a Reset.
    GfxPresentParameters pp{};

    // The headless choice has to be made before SDL video starts in Create. A skip in here leaves
    // the test body out, but TearDown still runs, so it may find the system or the device null.
    void SetUp() override {
        UseHeadlessVideo();
        IgnoreGlDriverAllocations(true);
        std::string error;
        system = GlGfxSystem::Create(&error);
        if (!system)
            GTEST_SKIP() << "no SDL video: " << error;
        WindowHost& windows = system->Windows();
        ASSERT_TRUE(windows.RegisterClass("gl test"));
        WindowId window = windows.Create("gl test", "gl test", WindowKind::Hidden, 0, 0, 800, 600);
        if (!window)
            GTEST_SKIP() << "no OpenGL window";
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = FMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = SWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = FMT_D24S8;
        // Result codes are signed and a negative one is a failure, hence the comparison with 0 and
        // not with OK.
        if (system->CreateDevice(0, DEVTYPE_HAL, window, CREATE_MIXED_VERTEXPROCESSING, &pp,
                                 &device) < 0)
            GTEST_SKIP() << "no OpenGL device: " << system->LastError();
    }
    // Runs SetUp backwards. The allocation setting is switched back last, so that the system's own
    // shutdown still falls under it.
    void TearDown() override {
        if (device)
            device->Release();
        system.reset();
        IgnoreGlDriverAllocations(false);
    }

    // The back buffer as rows of pixels, top row first.
    template <class Pixel> std::vector<Pixel> ReadBack(uint32_t width, uint32_t height) {
        // GetBackBuffer hands out a counted reference, which must be released below: a back buffer
        // still held makes Reset fail.
        GfxSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, &back), OK);
        // Pixel has to match the back buffer's format: 32 bits for X8R8G8B8, 16 bits for R5G6B5.
        // The vector starts as zeros and stays so if the lock gives no memory.
        std::vector<Pixel> pixels(size_t(width) * height);
        GfxLockedRect locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
        // Rows are copied one by one because the locked pitch, in bytes, may be larger than a row
        // of pixels.
        for (uint32_t y = 0; y < height && locked.pBits; ++y)
            std::memcpy(&pixels[size_t(y) * width],
                        static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        width * sizeof(Pixel));
        back->UnlockRect();
        back->Release();
        return pixels;
    }
};

TEST_F(GlDeviceTest, KeepsTheSharedDeviceState) {
    ExpectDeviceKeepsState(device, pp.hDeviceWindow);
}

TEST_F(GlDeviceTest, ClearsOnlyInsideTheViewportAndReadsBackAfterPresent) {
    // Comes before SetViewport, while the viewport still spans the whole back buffer, so that the
    // black reaches each pixel.
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    GfxViewport viewport{100, 50, 200, 150, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), OK);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, 0xFF3366CC, 1.0f, 0), OK);
    // The read below comes after Present on purpose: the picture must still be in the back buffer
    // then.
    ASSERT_EQ(device->Present(), OK);

    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    // Counts mismatches instead of expecting per pixel, so that a broken clear gives one failure
    // and not up to 480,000.
    int wrong = 0;
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 800; ++x) {
            // The viewport is half open: x 100 plus width 200 ends at 299, y 50 plus height 150
            // ends at 199.
            bool inside = x >= 100 && x < 300 && y >= 50 && y < 200;
            wrong += pixels[y * 800 + x] != (inside ? 0xFF3366CCu : 0xFF000000u);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pixels[50 * 800 + 100], 0xFF3366CCu);  // top left of the viewport
    EXPECT_EQ(pixels[199 * 800 + 299], 0xFF3366CCu); // bottom right
    EXPECT_EQ(pixels[49 * 800 + 100], 0xFF000000u);
}

TEST_F(GlDeviceTest, ClearRectanglesAreCutToTheViewport) {
    device->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    GfxViewport viewport{0, 0, 400, 300, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), OK);
    // The first rectangle reaches past the 400 x 300 viewport and must end at pixel (399, 299).
    // The second lies wholly inside it.
    GfxRect rects[2] = {{350, 250, 500, 500}, {10, 10, 20, 20}};
    ASSERT_EQ(device->Clear(2, rects, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), OK);
    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    EXPECT_EQ(pixels[299 * 800 + 399], 0xFFFF0000u);
    EXPECT_EQ(pixels[300 * 800 + 399], 0xFF000000u); // below the viewport
    EXPECT_EQ(pixels[299 * 800 + 400], 0xFF000000u); // right of it
    EXPECT_EQ(pixels[15 * 800 + 15], 0xFFFF0000u);
    // Inside the viewport but in neither rectangle, so it shows that the list limits the clear as
    // well.
    EXPECT_EQ(pixels[25 * 800 + 25], 0xFF000000u);
    // A count of 1 without a list is refused, whereas a count of 0 with no list, as above, clears
    // the whole viewport.
    EXPECT_EQ(device->Clear(1, nullptr, CLEAR_TARGET, 0, 1.0f, 0), ERR_INVALIDCALL);
}

// Pre-transformed vertices are given in pixels. Left and top edges belong to the shape, right and
// bottom edges do not, so x 100 to 130 fills the 30 columns 100 to 129.
TEST_F(GlDeviceTest, PreTransformedRectangleCoversExactlyItsPixels) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    // A strip from pixel (100, 50) to (130, 60), as the render layer's rectangles.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    } strip[4] = {{100, 50, 0.5f, 1, 0xFF20C040},
                  {130, 50, 0.5f, 1, 0xFF20C040},
                  {100, 60, 0.5f, 1, 0xFF20C040},
                  {130, 60, 0.5f, 1, 0xFF20C040}};
    ASSERT_EQ(device->SetVertexShader(0x044), OK); // XYZRHW | DIFFUSE
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), OK);
    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    int wrong = 0;
    // The window scanned leaves 10 pixels of margin on each side, enough to catch a shape that is
    // shifted or a pixel too large.
    for (uint32_t y = 40; y < 70; ++y)
        for (uint32_t x = 90; x < 140; ++x) {
            bool inside = x >= 100 && x < 130 && y >= 50 && y < 60;
            // The top byte is masked off because X8R8G8B8 gives it no meaning.
            wrong += (pixels[y * 800 + x] & 0xFFFFFF) != (inside ? 0x20C040u : 0u);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pixels[50 * 800 + 100] & 0xFFFFFF, 0x20C040u); // first row and column
    EXPECT_EQ(pixels[59 * 800 + 129] & 0xFFFFFF, 0x20C040u); // last
    EXPECT_EQ(pixels[60 * 800 + 129] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[59 * 800 + 130] & 0xFFFFFF, 0u);
}

// View and projection are left alone, so world coordinates are already screen coordinates from -1
// to 1. The shift of 0.5 is a quarter of that width of 2, or 200 of 800 pixels, and takes the
// centre from 400 to 600.
TEST_F(GlDeviceTest, TransformedFormatGoesThroughWorldViewProjection) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    GfxMatrix world{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1;
    // Vectors multiply from the left, so translation sits in the fourth row.
    world.m[3][0] = 0.5f; // moved right by a quarter of the screen
    ASSERT_EQ(device->SetTransform(TS_WORLD, &world), OK);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    } triangle[3] = {{-0.25f, -0.25f, 0.5f, 0xFFFFFFFF},
                     {0.25f, -0.25f, 0.5f, 0xFFFFFFFF},
                     {0.0f, 0.25f, 0.5f, 0xFFFFFFFF}};
    ASSERT_EQ(device->SetVertexShader(0x042), OK); // XYZ | DIFFUSE
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), OK);
    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    EXPECT_EQ(pixels[300 * 800 + 600] & 0xFFFFFF, 0xFFFFFFu); // the centre moved to x 600
    EXPECT_EQ(pixels[300 * 800 + 400] & 0xFFFFFF, 0u);
    // Setting a format succeeds even when it can't be drawn, and the refusal comes from the draw
    // call. 0x001 has neither the position bit 0x002 nor the colour bit 0x040 of the format above.
    EXPECT_EQ(device->SetVertexShader(0x001), OK);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), E_NOTIMPL);
}

TEST_F(GlDeviceTest, OnlyPerspectiveDrawingIsCutAtItsDepthRange) {
    // Perspective with near 1, far 100; orthographic is the identity.
    GfxMatrix perspective{}, orthographic{};
    for (int i = 0; i < 4; ++i)
        orthographic.m[i][i] = 1;
    // With these terms w becomes z, and depth is (z - 1) x 100 / 99 / z: 0 at z 1 and 1 at z 100.
    // At z 0.5 the numerator is about -0.51, which puts the triangle in front of the near plane.
    perspective.m[0][0] = perspective.m[1][1] = 1;
    perspective.m[2][2] = 100.0f / 99.0f;
    perspective.m[2][3] = 1;
    perspective.m[3][2] = -100.0f / 99.0f;
    // The orthographic and pre-transformed rows include depths below 0 and above 1, which must
    // still be drawn. The pre-transformed rows come last, when the perspective matrix is still
    // set, so they also show that it has no effect on them.
    const struct {
        const GfxMatrix* projection; // null: pre-transformed pixels
        float z;
        bool drawn;
    } cases[] = {
        {&orthographic, 1.5f, true}, {&orthographic, -1.0f, true}, {&orthographic, 0.5f, true},
        {&perspective, 0.5f, false}, {&perspective, 2.0f, true},   {nullptr, 1.5f, true},
        {nullptr, -0.5f, true},
    };
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    for (const auto& c : cases) {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        if (c.projection) {
            ASSERT_EQ(device->SetTransform(TS_PROJECTION, c.projection), OK);
            // Perspective divides by z, so the triangle grows by z to keep its size on screen. At
            // z 2, h is 0.5 and comes out as 0.25 again.
            const float h = 0.25f * (c.projection == &perspective ? c.z : 1.0f);
            struct Vertex {
                float x, y, z;
                uint32_t colour;
            } triangle[3] = {
                {-h, -h, c.z, 0xFFFFFFFF}, {h, -h, c.z, 0xFFFFFFFF}, {0.0f, h, c.z, 0xFFFFFFFF}};
            ASSERT_EQ(device->SetVertexShader(0x042), OK); // XYZ | DIFFUSE
            ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), OK);
        } else {
            struct Vertex {
                float x, y, z, rhw;
                uint32_t colour;
            } triangle[3] = {{350, 350, c.z, 1, 0xFFFFFFFF},
                             {450, 350, c.z, 1, 0xFFFFFFFF},
                             {400, 250, c.z, 1, 0xFFFFFFFF}};
            ASSERT_EQ(device->SetVertexShader(0x044), OK); // XYZRHW | DIFFUSE
            ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), OK);
        }
        std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
        // One probe serves both shapes. The transformed triangle spans rows 225 to 375, and the
        // pre-transformed one is 60 pixels wide around x 400 at row 310.
        EXPECT_EQ(pixels[310 * 800 + 400] & 0xFFFFFF, c.drawn ? 0xFFFFFFu : 0u)
            << (c.projection == &perspective    ? "perspective"
                : c.projection == &orthographic ? "orthographic"
                                                : "pre-transformed")
            << " at depth " << c.z;
    }
}

TEST_F(GlDeviceTest, ADeclarationWithoutAFunctionFeedsTheFixedPipelineFromSeveralStreams) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    GfxMatrix world{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1;
    world.m[3][0] = 0.5f; // moved right by a quarter of the screen
    ASSERT_EQ(device->SetTransform(TS_WORLD, &world), OK);
    // Positions (4 floats) in stream 0, colours in stream 1.
    const float positions[3][4] = {
        {-0.25f, -0.25f, 0.5f, 1}, {0.25f, -0.25f, 0.5f, 1}, {0.0f, 0.25f, 0.5f, 1}};
    // Green, unlike the white used elsewhere, so the result proves that the colour was read from
    // the second stream.
    const uint32_t colours[3] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    GfxVertexBuffer *a = nullptr, *b = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof positions, USAGE_WRITEONLY, 0, POOL_MANAGED, &a),
              OK);
    ASSERT_EQ(device->CreateVertexBuffer(sizeof colours, USAGE_WRITEONLY, 0, POOL_MANAGED, &b), OK);
    uint8_t* at = nullptr;
    ASSERT_EQ(a->Lock(0, 0, &at, 0), OK);
    std::memcpy(at, positions, sizeof positions);
    a->Unlock();
    ASSERT_EQ(b->Lock(0, 0, &at, 0), OK);
    std::memcpy(at, colours, sizeof colours);
    b->Unlock();
    // The tokens come in pairs, a stream number and then the input read from it: four floats for
    // the position from stream 0, one packed colour from stream 1. The last word ends the list.
    const uint32_t declaration[] = {0x20000000, 0x40030000, 0x20000001, 0x40040005, 0xFFFFFFFF};
    uint32_t handle = 0;
    // With no shader function the handle stands for a vertex layout alone, and it is set through
    // the same call as a format code.
    ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &handle, 0), OK);
    ASSERT_EQ(device->SetVertexShader(handle), OK);
    // Strides are in bytes: 16 for four floats, 4 for one colour.
    device->SetStreamSource(0, a, 16);
    device->SetStreamSource(1, b, 4);
    ASSERT_EQ(device->DrawPrimitive(PT_TRIANGLELIST, 0, 1), OK) << system->LastError();
    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    EXPECT_EQ(pixels[300 * 800 + 600] & 0xFFFFFF, 0x00FF00u); // through the world transform
    EXPECT_EQ(pixels[300 * 800 + 400] & 0xFFFFFF, 0u);
    // Both streams are emptied before the buffers are released below, so no binding is left to a
    // buffer that is gone.
    device->SetStreamSource(0, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);
    EXPECT_EQ(device->DeleteVertexShader(handle), OK);
    a->Release();
    b->Release();

    // Inputs the fixed pipeline has no place for are refused.
    const uint32_t blend[] = {0x20000000, 0x40020000, 0x40000001, 0xFFFFFFFF};
    const uint32_t gap[] = {0x20000000, 0x40020000, 0x40010008, 0xFFFFFFFF}; // second set alone
    // A colour that is valid by itself, as the declaration above shows, but with no position to
    // draw it at.
    const uint32_t noPosition[] = {0x20000000, 0x40040005, 0xFFFFFFFF};
    for (const uint32_t* refused : {blend, gap, noPosition})
        EXPECT_EQ(device->CreateVertexShader(refused, nullptr, &handle, 0), E_NOTIMPL);
}

// Fixed-function processing: a quad over the pixels (8, 8) to (24, 24), and
// the colour at its centre.
struct FixedFunctionTest : GlDeviceTest {
    // Null until MakeTexture is called. It holds a single reference, so MakeTexture may be called
    // only once per test.
    GfxTexture* texture = nullptr;

    // The texture goes before the base class releases the device that made it.
    void TearDown() override {
        if (texture)
            texture->Release();
        GlDeviceTest::TearDown();
    }
    // A texture of `width` x 1 texels, nearest-sampled.
    void MakeTexture(std::vector<uint32_t> texels) {
        ASSERT_EQ(device->CreateTexture(uint32_t(texels.size()), 1, 1, 0, FMT_A8R8G8B8,
                                        POOL_MANAGED, &texture),
                  OK);
        GfxLockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), OK);
        // One copy is enough because the texture is a single row, so the pitch plays no part.
        std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
    }
    // Goes before each draw, so that a pixel left black means nothing was drawn there. Cull mode 1
    // lets triangles of either winding through, which the tests with turned matrices depend on.
    void Begin() {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(RS_ZENABLE, 0);
        device->SetRenderState(RS_CULLMODE, 1);
    }
    // All four corners share u, v, depth and colours, so the quad is one flat colour and a single
    // pixel speaks for it. The default u of 0.25 is the centre of the first texel in a texture two
    // texels wide.
    uint32_t DrawQuad(uint32_t diffuse, uint32_t specular = 0xFF000000, float u = 0.25f,
                      float z = 0.5f) {
        Begin();
        // Fields follow the order the format code implies: position, diffuse, specular, texture
        // coordinates, 32 bytes in all.
        struct Vertex {
            float x, y, z, rhw;
            uint32_t diffuse, specular;
            float u, v;
        } strip[4] = {{8, 8, z, 1, diffuse, specular, u, 0.5f},
                      {24, 8, z, 1, diffuse, specular, u, 0.5f},
                      {8, 24, z, 1, diffuse, specular, u, 0.5f},
                      {24, 24, z, 1, diffuse, specular, u, 0.5f}};
        EXPECT_EQ(device->SetVertexShader(0x1C4), OK); // XYZRHW | DIFFUSE | SPECULAR | TEX1
        EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), OK)
            << system->LastError();
        return ReadBack<uint32_t>(800, 600)[16 * 800 + 16];
    }
};

// Channels agree within `slack` steps.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int slack = 2) {
    // Compares byte by byte, since a difference of the whole words would let a small error in a
    // high channel look huge. The alpha byte is compared too, so callers mask it off on both
    // sides.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > slack)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}

// Each expected colour is worked out per channel from texture FF8040 with alpha 80, factor 204060
// and diffuse 808080. Modulate gives FF x 80 / FF = 80, 80 x 80 / FF = 40 and 40 x 80 / FF = 20.
// Adding the factor gives FF + 20, held at FF, then C0 and A0. Blending by an alpha of about one
// half averages texture and diffuse: C0, 80, 60.
TEST_F(FixedFunctionTest, StagesCombineTextureDiffuseAndFactor) {
    MakeTexture({0x80FF8040});
    device->SetRenderState(RS_TEXTUREFACTOR, 0x40204060);
    constexpr uint32_t kComplement = 0x10, kAlphaReplicate = 0x20;
    struct Case {
        const char* what;
        uint32_t op, arg1, arg2, rgb;
    } cases[] = {
        {"modulate", TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0x804020},
        {"factor", TOP_SELECTARG1, TA_TFACTOR, TA_DIFFUSE, 0x204060},
        {"add saturates", 7, TA_TEXTURE, TA_TFACTOR, 0xFFC0A0},
        {"alpha replicated", TOP_SELECTARG1, TA_TEXTURE | kAlphaReplicate, 0, 0x808080},
        {"complement", TOP_SELECTARG2, 0, TA_TEXTURE | kComplement, 0x007FBF},
        {"blend by texture alpha", 13, TA_TEXTURE, TA_DIFFUSE, 0xC08060},
        {"modulate 2x", 5, TA_TEXTURE, TA_DIFFUSE, 0xFF8040},
    };
    // Each row sets the operation and both arguments, so nothing carries over from the row before.
    // Stage 1 is still off and stage 0's result reaches the screen unchanged.
    for (const Case& c : cases) {
        device->SetTextureStageState(0, TSS_COLOROP, c.op);
        device->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, c.rgb)) << c.what;
    }
    // A second stage takes the first one's result as its current colour.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    // The texture times the factor, channel by channel: FF x 20 / FF = 20, 80 x 40 / FF = 20, 40 x
    // 60 / FF = 18.
    device->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    device->SetTextureStageState(1, TSS_COLORARG2, TA_TFACTOR);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0x202018));
    // The temporary register: the factor put aside, the diffuse colour added to it later.
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    // Stage 0 now writes to the temporary register, and stage 1 makes the diffuse colour the
    // current one without touching it. Stage 2 adds the two: 80 + 20, 80 + 40 and 80 + 60 give
    // A0C0E0.
    device->SetTextureStageState(0, TSS_RESULTARG, TA_TEMP);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTextureStageState(2, TSS_COLOROP, 7); // add
    device->SetTextureStageState(2, TSS_COLORARG1, TA_CURRENT);
    device->SetTextureStageState(2, TSS_COLORARG2, TA_TEMP);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0xA0C0E0));
    // Goes back to the plain two-stage setup, so that the validation below starts from a state
    // that passes and each refusal has one cause.
    device->SetTextureStageState(0, TSS_RESULTARG, TA_CURRENT);
    device->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), OK);
    EXPECT_EQ(passes, 1u);
    device->SetTextureStageState(1, TSS_ALPHAOP, 22); // bump mapping is for colour only
    EXPECT_EQ(device->ValidateDevice(&passes), ERR_UNSUPPORTEDCOLOROPERATION);
    // Takes back the alpha operation just refused. Otherwise the next check would fail because of
    // it and prove nothing about the colour operation.
    device->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    device->SetTextureStageState(1, TSS_COLOROP, 27);
    EXPECT_EQ(device->ValidateDevice(&passes), ERR_UNSUPPORTEDCOLOROPERATION);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    GfxCaps caps{};
    device->GetDeviceCaps(&caps);
    // 26 low bits, with operation n at bit n - 1. It agrees with the refusal above, since 27 is
    // the first number past the last bit.
    EXPECT_EQ(caps.TextureOpCaps, 0x3FFFFFFu); // disable .. lerp
    EXPECT_NE(caps.PrimitiveMiscCaps & PMISCCAPS_TSSARGTEMP, 0u);
}

// Two texels' bytes per row in `format`, bound to `stage`.
struct StageTextureTest : FixedFunctionTest {
    // One reference for each Bind call, so a test can fill several stages. They are released
    // before the base class lets go of the device.
    std::vector<GfxTexture*> made;
    void TearDown() override {
        for (GfxTexture* t : made)
            t->Release();
        FixedFunctionTest::TearDown();
    }
    void Bind(uint32_t stage, uint32_t format, uint32_t width, const void* bytes) {
        GfxTexture* t = nullptr;
        ASSERT_EQ(device->CreateTexture(width, 1, 1, 0, format, POOL_MANAGED, &t), OK);
        // Stored right after creation, so the texture is still released if the lock below fails
        // and the assertion leaves early.
        made.push_back(t);
        GfxLockedRect locked{};
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), OK);
        std::memcpy(locked.pBits, bytes, width * FormatBytes(format));
        t->UnlockRect(0);
        device->SetTexture(stage, t);
    }
    // Stage states are 32-bit words, so a float travels as its bit pattern: 1.0 is passed as
    // 0x3F800000, not as the integer 1.
    void SetFloat(uint32_t stage, uint32_t state, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        device->SetTextureStageState(stage, state, bits);
    }
};

TEST_F(StageTextureTest, LuminanceAlphaTexelsSampleAsGreyWithAlpha) {
    ASSERT_EQ(system->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, 0, RTYPE_TEXTURE, FMT_A8L8),
              OK);
    // The luminance 40 must appear in all three colour channels. The alpha differs from it, so
    // replicating alpha gives 808080 and shows that the two bytes aren't swapped.
    const uint8_t texel[2] = {0x40, 0x80}; // luminance, alpha
    Bind(0, FMT_A8L8, 1, texel);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x404040));
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE | 0x20); // alpha replicated
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x808080));
}

TEST_F(StageTextureTest, BumpMappingMovesTheNextStagesCoordinates) {
    // Stage 0: one signed (du, dv) texel of (0.5, 0); stage 1 red then green,
    // sampled at u 0.25 through the same coordinates.
    const int8_t dudv[2] = {64, 0};
    // A signed byte of 64 stands for 64 / 127, just over one half.
    Bind(0, FMT_V8U8, 1, dudv);
    const uint32_t redGreen[2] = {0xFFFF0000, 0xFF00FF00};
    Bind(1, FMT_A8R8G8B8, 2, redGreen);
    device->SetTextureStageState(0, TSS_COLOROP, 22);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
    // The vertices carry a single coordinate set, so stage 1 has to be pointed at set 0.
    device->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), OK);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0xFF0000u) << "a zero matrix moves nothing";
    // u becomes 0.25 + 1.0 x 0.5, about 0.75, the centre of the green texel.
    SetFloat(0, TSS_BUMPENVMAT00, 1.0f); // u moves by du
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x00FF00u);
    SetFloat(0, TSS_BUMPENVMAT00, 0.0f);
    SetFloat(0, TSS_BUMPENVMAT10, 1.0f); // u moves by dv, which is 0
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0xFF0000u);
    SetFloat(0, TSS_BUMPENVMAT00, 1.0f);
    // With luminance: a texel without one scales by the offset alone.
    device->SetTextureStageState(0, TSS_COLOROP, 23);
    // Brightness is the texel's luminance times the scale, plus the offset. This format has no
    // luminance, which leaves the offset 0.5 and halves green from FF to 80. The first matrix
    // entry was set to 1 again above so that green is sampled.
    SetFloat(0, TSS_BUMPENVLSCALE, 1.0f);
    SetFloat(0, TSS_BUMPENVLOFFSET, 0.5f);
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x008000));
}

// Stage 0 yields its argument 808080, and that result multiplies the texture read by stage 1: FF x
// 80 / FF leaves 800000. While stage 1 is off its bound texture has no influence, which the first
// draw shows.
TEST_F(StageTextureTest, PremodulateScalesTheNextStagesTexture) {
    const uint32_t red = 0xFFFF0000;
    Bind(1, FMT_A8R8G8B8, 1, &red);
    device->SetTextureStageState(0, TSS_COLOROP, 17);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0x808080)) << "alone: its argument";
    device->SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(1, TSS_TEXCOORDINDEX, 0);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0x800000));
}

// The comparison is strictly greater, so an alpha of 40 fails against a reference of 40 and passes
// against 3F. A dropped pixel keeps the black of the clear.
TEST_F(FixedFunctionTest, AlphaTestDropsPixelsByTheReference) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    device->SetRenderState(RS_ALPHATESTENABLE, 1);
    device->SetRenderState(RS_ALPHAFUNC, 5); // greater
    device->SetRenderState(RS_ALPHAREF, 0x40);
    EXPECT_EQ(DrawQuad(0x40FFFFFF) & 0xFFFFFF, 0u);
    device->SetRenderState(RS_ALPHAREF, 0x3F);
    EXPECT_EQ(DrawQuad(0x40FFFFFF) & 0xFFFFFF, 0xFFFFFFu);
    device->SetRenderState(RS_ALPHATESTENABLE, 0);
    // The highest reference would drop this pixel if the test were still on, so a white result
    // shows that the enable flag alone decides.
    device->SetRenderState(RS_ALPHAREF, 0xFF);
    EXPECT_EQ(DrawQuad(0x40FFFFFF) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(FixedFunctionTest, FogFromDepthOrFromTheVertex) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    // Render states are 32-bit words as well, so the fog distances are passed as the bits of the
    // float.
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    device->SetRenderState(RS_FOGENABLE, 1);
    device->SetRenderState(RS_FOGCOLOR, 0xFF0000FF);
    device->SetRenderState(RS_FOGTABLEMODE, 3); // linear from depth
    device->SetRenderState(RS_FOGSTART, bits(0.0f));
    device->SetRenderState(RS_FOGEND, bits(1.0f));
    // The factor is (end - z) / (end - start), here 0.5: half white and half blue give 8080FF. At
    // depth 0 it is 1 and the colour stays white.
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0xFF000000, 0.25f, 0.5f) & 0xFFFFFF, 0x8080FF));
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0xFF000000, 0.25f, 0.0f) & 0xFFFFFF, 0xFFFFFF));
    // Without a table mode the vertex gives the factor in its specular alpha.
    device->SetRenderState(RS_FOGTABLEMODE, 0);
    // Specular alpha is the share of the vertex colour that remains: 00 leaves only fog, FF leaves
    // none.
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0x00000000) & 0xFFFFFF, 0x0000FF));
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0xFF000000) & 0xFFFFFF, 0xFFFFFF));
    device->SetRenderState(RS_FOGENABLE, 0);
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0x00000000) & 0xFFFFFF, 0xFFFFFF));
}

TEST_F(FixedFunctionTest, TextureTransformMovesCoordinatesByItsThirdRow) {
    MakeTexture({0xFFFF0000, 0xFF00FF00}); // red, then green
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0xFF0000u);
    GfxMatrix shift{};
    for (int i = 0; i < 4; ++i)
        shift.m[i][i] = 1;
    // Two-component coordinates count as (u, v, 1), so the third row is added as an offset: u 0.25
    // + 0.5 = 0.75 falls in the green texel.
    shift.m[2][0] = 0.5f;
    device->SetTransform(TS_TEXTURE0, &shift);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0xFF0000u); // not until the stage asks
    device->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, 2);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x00FF00u);
}

// A channel is ambient plus material times light times the cosine between the normal and the
// direction back to the light. Head on, 20 + 80 x 1 = A0, 20 + 80 x 0.5 = 60 and 20 + 80 x 0.25 =
// 40. At 60 degrees the cosine halves the light's share and gives 604030. A negative cosine counts
// as 0, so light from behind leaves the ambient alone.
TEST_F(FixedFunctionTest, DirectionalLightsAndMaterialLightVertices) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetRenderState(RS_LIGHTING, 1);
    device->SetRenderState(RS_AMBIENT, 0xFF202020);
    GfxMaterial material{};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    GfxLight light{};
    light.Type = 3;
    light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    // Light 1 is used while light 0 is never set, so enabled lights need not start at 0.
    auto draw = [&](GfxVector3 direction, bool enabled) {
        light.Direction = direction;
        device->SetLight(1, &light);
        device->LightEnable(1, enabled);
        Begin();
        // Facing the viewer (normal toward -z); the vertex colour is the diffuse material.
        struct Vertex {
            float x, y, z, nx, ny, nz;
            uint32_t colour;
        } triangle[3] = {{-0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFF808080},
                         {0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFF808080},
                         {0.0f, 0.5f, 0.5f, 0, 0, -1, 0xFF808080}};
        EXPECT_EQ(device->SetVertexShader(0x052), OK); // XYZ | NORMAL | DIFFUSE
        EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), OK)
            << system->LastError();
        return ReadBack<uint32_t>(800, 600)[300 * 800 + 400] & 0xFFFFFF;
    };
    EXPECT_TRUE(Near(draw({0, 0, 1}, true), 0xA06040));  // head on: ambient + diffuse
    EXPECT_TRUE(Near(draw({0, 0, 1}, false), 0x202020)); // switched off: ambient only
    EXPECT_TRUE(Near(draw({1, 0, 0}, true), 0x202020));  // grazing
    EXPECT_TRUE(Near(draw({0, 0, -1}, true), 0x202020)); // from behind
    const float c = 0.5f, s = 0.8660254f;                // 60 degrees off the normal
    EXPECT_TRUE(Near(draw({s, 0, c}, true), 0x604030));
    // The world turning the triangle away turns its normals with it.
    GfxMatrix turn{};
    // Half a turn about the x axis. The normal becomes +z, and depth 0.5 becomes -0.5, which the
    // translation by 1 brings back to 0.5. Light travelling toward -z then meets the surface head
    // on.
    turn.m[0][0] = 1, turn.m[1][1] = -1, turn.m[2][2] = -1, turn.m[3][3] = 1;
    turn.m[3][2] = 1; // and back to depth 0.5
    device->SetTransform(TS_WORLD, &turn);
    device->SetRenderState(RS_CULLMODE, 1);
    EXPECT_TRUE(Near(draw({0, 0, -1}, true), 0xA06040));
}

// A small triangle facing the viewer around the screen's centre, lit by
// `lights` (indexes 0..), and the colour at its centre.
struct LightTest : FixedFunctionTest {
    uint32_t Lit(std::vector<GfxLight> lights) {
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device->SetRenderState(RS_LIGHTING, 1);
        device->SetRenderState(RS_AMBIENT, 0xFF202020);
        GfxMaterial material{};
        material.Ambient = {1, 1, 1, 1};
        device->SetMaterial(&material);
        // Lights stay enabled between calls, so those of an earlier list are switched off first.
        // The sweep covers indexes 0 to 15, which is enough as long as a list longer than 16 isn't
        // followed by a shorter one.
        for (uint32_t i = 0; i < 16; ++i)
            device->LightEnable(i, false);
        for (uint32_t i = 0; i < lights.size(); ++i) {
            device->SetLight(i, &lights[i]);
            device->LightEnable(i, true);
        }
        Begin();
        // The triangle is tiny, so the light from a point 10 units away meets all of it almost
        // head on and the cosine can be taken as 1.
        struct Vertex {
            float x, y, z, nx, ny, nz;
            uint32_t colour;
        } triangle[3] = {{-0.05f, -0.05f, 0.5f, 0, 0, -1, 0xFF808080},
                         {0.05f, -0.05f, 0.5f, 0, 0, -1, 0xFF808080},
                         {0.0f, 0.05f, 0.5f, 0, 0, -1, 0xFF808080}};
        EXPECT_EQ(device->SetVertexShader(0x052), OK); // XYZ | NORMAL | DIFFUSE
        EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), OK)
            << system->LastError();
        return ReadBack<uint32_t>(800, 600)[300 * 800 + 400] & 0xFFFFFF;
    }
    // A point light 10 units in front of the triangle.
    static GfxLight Point(float a0, float a1, float range) {
        // Zeroed first, so the quadratic attenuation stays 0 and brightness follows 1 / (a0 + a1 x
        // distance).
        GfxLight l{};
        l.Type = 1;
        l.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
        l.Position = {0, 0, -9.5f};
        l.Attenuation0 = a0;
        l.Attenuation1 = a1;
        l.Range = range;
        return l;
    }
    // A spot light there, its beam `angle` off the line to the triangle.
    static GfxLight Spot(float angle, float theta, float phi, float falloff) {
        // Attenuation 1, 0 and range 100 keep distance out of the result, so only the cone shapes
        // the brightness.
        GfxLight l = Point(1, 0, 100);
        l.Type = 2;
        l.Direction = {std::sin(angle), 0, std::cos(angle)};
        l.Theta = theta;
        l.Phi = phi;
        l.Falloff = falloff;
        return l;
    }
};

// The light's full share over the ambient 202020 is 804020. Half of it, 402010, gives 604030.
TEST_F(LightTest, PointLightsFadeWithDistanceAndEndAtTheirRange) {
    EXPECT_TRUE(Near(Lit({Point(1, 0, 100)}), 0xA06040));    // no fading
    EXPECT_TRUE(Near(Lit({Point(0, 0.2f, 100)}), 0x604030)); // 1 / (0.2 x 10)
    EXPECT_TRUE(Near(Lit({Point(1, 0, 9)}), 0x202020));      // out of range
    GfxLight behind = Point(1, 0, 100);
    // As far from the triangle as the others but on its other side, so the normal points away from
    // it and only the ambient remains.
    behind.Position = {0, 0, 10.5f};
    EXPECT_TRUE(Near(Lit({behind}), 0x202020));
    // A light's own ambient fades with it too.
    GfxLight ambient = Point(0, 0.2f, 100);
    ambient.Diffuse = {0, 0, 0, 0};
    ambient.Ambient = {0.5f, 0.5f, 0.5f, 1};
    EXPECT_TRUE(Near(Lit({ambient}), 0x606060)); // 0x20 + half of 0x80
}

// No comment
TEST_F(LightTest, SpotLightsAreFullInsideTheInnerConeAndDarkOutsideTheOuter) {
    EXPECT_TRUE(Near(Lit({Spot(0, 0.2f, 0.6f, 1)}), 0xA06040));
    // 0.2 off the beam, between the half angles 0.1 and 0.3: the cosines' share.
    const float share = (std::cos(0.2f) - std::cos(0.3f)) / (std::cos(0.1f) - std::cos(0.3f));
    auto expected = [](float f) {
        return uint32_t(0x20 + std::lround(128 * f)) << 16 |
               uint32_t(0x20 + std::lround(64 * f)) << 8 | uint32_t(0x20 + std::lround(32 * f));
    };
    EXPECT_TRUE(Near(Lit({Spot(0.2f, 0.2f, 0.6f, 1)}), expected(share), 3));
    EXPECT_TRUE(Near(Lit({Spot(0.2f, 0.2f, 0.6f, 2)}), expected(share * share), 3));
    EXPECT_TRUE(Near(Lit({Spot(0.35f, 0.2f, 0.6f, 1)}), 0x202020));
}

TEST_F(LightTest, TakesAsManyLightsAsTheCapsReport) {
    GfxCaps caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), OK);
    ASSERT_GE(caps.MaxActiveLights, 8u);
    GfxLight dim{};
    dim.Type = 3;
    dim.Direction = {0, 0, 1};
    dim.Diffuse = {0.05f, 0.05f, 0.05f, 1};
    GfxLight point = Point(1, 0, 100);
    point.Diffuse = dim.Diffuse;
    std::vector<GfxLight> lights;
    for (uint32_t i = 0; i < caps.MaxActiveLights; ++i)
        lights.push_back(i % 2 ? dim : point);
    const uint32_t grey = 0x20 + uint32_t(std::lround(0.05f * 128 * caps.MaxActiveLights));
    EXPECT_TRUE(Near(Lit(lights), grey * 0x010101u, 3));
    lights.push_back(dim); // one more is not taken
    EXPECT_TRUE(Near(Lit(lights), grey * 0x010101u, 3));
}

// A quad whose bottom edge follows one world matrix and top edge another.
struct BlendTest : FixedFunctionTest {
    GfxMatrix Moved(float x) {
        GfxMatrix m{};
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1;
        m.m[3][0] = x;
        return m;
    }
    // Draws the strip and tells which of the probe points are lit.
    std::string Draw(uint32_t format, const void* strip, uint32_t stride) {
        Begin();
        EXPECT_EQ(device->SetVertexShader(format), OK);
        EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, stride), OK)
            << system->LastError();
        const std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
        std::string lit;
        // Near the top: right of the quad's start, then inside its start;
        // near the bottom, inside.
        for (auto [x, y] : {std::pair{700, 170}, std::pair{250, 170}, std::pair{300, 430}})
            lit += (pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) ? '1' : '0';
        return lit;
    }
};

TEST_F(BlendTest, WeightsBendAQuadBetweenTwoWorldMatrices) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    GfxMatrix still = Moved(0), right = Moved(0.5f);
    device->SetTransform(TS_WORLD, &still);
    device->SetTransform(TS_WORLD + 1, &right);
    struct Vertex {
        float x, y, z, weight;
        uint32_t colour;
    } strip[4] = {{-0.5f, 0.5f, 0.5f, 0, 0xFFFFFFFF},
                  {0.5f, 0.5f, 0.5f, 0, 0xFFFFFFFF},
                  {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF},
                  {0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF}};
    const uint32_t format = 0x006 | 0x040; // XYZB1 | DIFFUSE
    EXPECT_EQ(Draw(format, strip, sizeof(Vertex)), "011") << "blending off: the world alone";
    device->SetRenderState(RS_VERTEXBLEND, 1); // one weight, two matrices
    EXPECT_EQ(Draw(format, strip, sizeof(Vertex)), "101");
    GfxCaps caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), OK);
    EXPECT_GE(caps.MaxVertexBlendMatrices, 2u);
}

TEST_F(BlendTest, NormalsTurnWithTheMatricesTheirWeightsPick) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetRenderState(RS_LIGHTING, 1);
    device->SetRenderState(RS_AMBIENT, 0xFF202020);
    GfxMaterial material{};
    material.Ambient = {1, 1, 1, 1};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    GfxLight light{};
    light.Type = 3;
    light.Direction = {0, 0, 1};
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, true);
    // World 1 turns half round the vertical axis, back to depth 0.5.
    GfxMatrix still = Moved(0), turned{};
    turned.m[0][0] = -1, turned.m[1][1] = 1, turned.m[2][2] = -1, turned.m[3][3] = 1;
    turned.m[3][2] = 1;
    device->SetTransform(TS_WORLD, &still);
    device->SetTransform(TS_WORLD + 1, &turned);
    device->SetRenderState(RS_VERTEXBLEND, 1);
    auto centre = [&](float weight) {
        struct Vertex {
            float x, y, z, weight, nx, ny, nz;
        } strip[4] = {{-0.5f, 0.5f, 0.5f, weight, 0, 0, -1},
                      {0.5f, 0.5f, 0.5f, weight, 0, 0, -1},
                      {-0.5f, -0.5f, 0.5f, weight, 0, 0, -1},
                      {0.5f, -0.5f, 0.5f, weight, 0, 0, -1}};
        Begin();
        EXPECT_EQ(device->SetVertexShader(0x006 | 0x010), OK); // XYZB1 | NORMAL
        EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), OK);
        return ReadBack<uint32_t>(800, 600)[300 * 800 + 400] & 0xFFFFFF;
    };
    EXPECT_TRUE(Near(centre(1), 0xA0A0A0)); // the world: facing the light
    EXPECT_TRUE(Near(centre(0), 0x202020)); // turned away
}

TEST_F(BlendTest, IndexBytesPickTheWorldMatrices) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    GfxMatrix still = Moved(0), right = Moved(0.5f);
    device->SetTransform(TS_WORLD, &still);
    device->SetTransform(TS_WORLD + 1, &still);
    device->SetTransform(TS_WORLD + 9, &still);
    device->SetTransform(TS_WORLD + 5, &right);
    // The first weight goes to the matrix of the first index byte (9), the
    // rest to the second's (5).
    struct Vertex {
        float x, y, z, weight;
        uint8_t index[4];
        uint32_t colour;
    } strip[4] = {{-0.5f, 0.5f, 0.5f, 0, {9, 5, 0, 0}, 0xFFFFFFFF},
                  {0.5f, 0.5f, 0.5f, 0, {9, 5, 0, 0}, 0xFFFFFFFF},
                  {-0.5f, -0.5f, 0.5f, 1, {9, 5, 0, 0}, 0xFFFFFFFF},
                  {0.5f, -0.5f, 0.5f, 1, {9, 5, 0, 0}, 0xFFFFFFFF}};
    const uint32_t format = 0x008 | 0x1000 | 0x040; // XYZB2 | LASTBETA_UBYTE4 | DIFFUSE
    device->SetRenderState(RS_VERTEXBLEND, 1);
    EXPECT_EQ(Draw(format, strip, sizeof(Vertex)), "011") << "not indexed: worlds 0 and 1";
    device->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
    EXPECT_EQ(Draw(format, strip, sizeof(Vertex)), "101");
    // No weights: the first index byte's matrix alone.
    for (Vertex& v : strip)
        v.index[0] = 5;
    device->SetRenderState(RS_VERTEXBLEND, 256);
    EXPECT_EQ(Draw(format, strip, sizeof(Vertex)), "100");
    GfxCaps caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), OK);
    EXPECT_GE(caps.MaxVertexBlendMatrixIndex, 9u);
}

TEST_F(GlDeviceTest, ResetChangesTheBackBufferWithoutLosingTheDevice) {
    GfxSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &back), OK);
    GfxLockedRect locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), ERR_INVALIDCALL); // read-only only
    EXPECT_EQ(device->Reset(&pp), ERR_INVALIDCALL);                  // still held
    back->Release();

    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = FMT_R5G6B5;
    pp.AutoDepthStencilFormat = FMT_D16;
    ASSERT_EQ(device->Reset(&pp), OK) << system->LastError();
    EXPECT_EQ(device->TestCooperativeLevel(), OK);
    GfxViewport viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), OK);
    EXPECT_EQ(device->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0), ERR_INVALIDCALL); // D16
    std::vector<uint16_t> pixels = ReadBack<uint16_t>(640, 480);
    EXPECT_EQ(pixels[0], 0xF800);
    EXPECT_EQ(pixels[479 * 640 + 639], 0xF800);
}

TEST_F(GlDeviceTest, OutlivesItsWindow) {
    system->Windows().Destroy(pp.hDeviceWindow);
    EXPECT_EQ(device->Present(), ERR_INVALIDCALL);
    // Releasing it afterwards (TearDown) must not touch the destroyed window.
}

TEST(GlGfxSystem, AnswersFormatChecksWithoutADevice) {
    UseHeadlessVideo();
    std::string error;
    auto system = GlGfxSystem::Create(&error);
    if (!system)
        GTEST_SKIP() << "no SDL video: " << error;
    EXPECT_EQ(system->CheckDeviceType(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, false), OK);
    EXPECT_EQ(system->CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, false), OK);
    EXPECT_LT(system->CheckDeviceType(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_X8R8G8B8, false), 0);
    EXPECT_LT(system->CheckDeviceType(0, DEVTYPE_HAL, FMT_A8R8G8B8, FMT_A8R8G8B8, false), 0);
    auto depthOk = [&](uint32_t f) {
        return system->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL,
                                         RTYPE_SURFACE, f) == OK;
    };
    EXPECT_TRUE(depthOk(FMT_D16));
    EXPECT_TRUE(depthOk(FMT_D24S8));
    EXPECT_FALSE(depthOk(FMT_D32)); // so a 32-bit request gets stencil
    EXPECT_LT(system->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D32),
              0);
    EXPECT_FALSE(depthOk(FMT_D15S1));
    EXPECT_FALSE(depthOk(FMT_D24X4S4));
    GfxAdapterIdentifier id{};
    ASSERT_EQ(system->GetAdapterIdentifier(0, ENUM_NO_WHQL_LEVEL, &id), OK);
    EXPECT_EQ(id.VendorId, 0u); // no vendor quirks apply
    EXPECT_EQ(id.DeviceId, 0u);
    EXPECT_GT(system->GetAdapterModeCount(0), 0u);
}

} // namespace
