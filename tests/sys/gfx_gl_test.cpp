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
    std::unique_ptr<GlGfxSystem> system;
    GfxDevice* device = nullptr;
    GfxPresentParameters pp{};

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
        if (system->CreateDevice(0, DEVTYPE_HAL, window, CREATE_MIXED_VERTEXPROCESSING, &pp,
                                 &device) < 0)
            GTEST_SKIP() << "no OpenGL device: " << system->LastError();
    }
    void TearDown() override {
        if (device)
            device->Release();
        system.reset();
        IgnoreGlDriverAllocations(false);
    }

    // The back buffer as rows of pixels, top row first.
    template <class Pixel> std::vector<Pixel> ReadBack(uint32_t width, uint32_t height) {
        GfxSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, &back), OK);
        std::vector<Pixel> pixels(size_t(width) * height);
        GfxLockedRect locked{};
        EXPECT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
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
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    GfxViewport viewport{100, 50, 200, 150, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), OK);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, 0xFF3366CC, 1.0f, 0), OK);
    ASSERT_EQ(device->Present(), OK);

    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    int wrong = 0;
    for (uint32_t y = 0; y < 600; ++y)
        for (uint32_t x = 0; x < 800; ++x) {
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
    GfxRect rects[2] = {{350, 250, 500, 500}, {10, 10, 20, 20}};
    ASSERT_EQ(device->Clear(2, rects, CLEAR_TARGET, 0xFFFF0000, 1.0f, 0), OK);
    std::vector<uint32_t> pixels = ReadBack<uint32_t>(800, 600);
    EXPECT_EQ(pixels[299 * 800 + 399], 0xFFFF0000u);
    EXPECT_EQ(pixels[300 * 800 + 399], 0xFF000000u); // below the viewport
    EXPECT_EQ(pixels[299 * 800 + 400], 0xFF000000u); // right of it
    EXPECT_EQ(pixels[15 * 800 + 15], 0xFFFF0000u);
    EXPECT_EQ(pixels[25 * 800 + 25], 0xFF000000u);
    EXPECT_EQ(device->Clear(1, nullptr, CLEAR_TARGET, 0, 1.0f, 0), ERR_INVALIDCALL);
}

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
    for (uint32_t y = 40; y < 70; ++y)
        for (uint32_t x = 90; x < 140; ++x) {
            bool inside = x >= 100 && x < 130 && y >= 50 && y < 60;
            wrong += (pixels[y * 800 + x] & 0xFFFFFF) != (inside ? 0x20C040u : 0u);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(pixels[50 * 800 + 100] & 0xFFFFFF, 0x20C040u); // first row and column
    EXPECT_EQ(pixels[59 * 800 + 129] & 0xFFFFFF, 0x20C040u); // last
    EXPECT_EQ(pixels[60 * 800 + 129] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[59 * 800 + 130] & 0xFFFFFF, 0u);
}

TEST_F(GlDeviceTest, TransformedFormatGoesThroughWorldViewProjection) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_CULLMODE, 1);
    GfxMatrix world{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1;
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
    EXPECT_EQ(device->SetVertexShader(0x001), OK);
    EXPECT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), E_NOTIMPL);
}

// Fixed-function processing: a quad over the pixels (8, 8) to (24, 24), and
// the colour at its centre.
struct FixedFunctionTest : GlDeviceTest {
    GfxTexture* texture = nullptr;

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
        std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
    }
    void Begin() {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(RS_ZENABLE, 0);
        device->SetRenderState(RS_CULLMODE, 1);
    }
    uint32_t DrawQuad(uint32_t diffuse, uint32_t specular = 0xFF000000, float u = 0.25f,
                      float z = 0.5f) {
        Begin();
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
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > slack)
            return ::testing::AssertionFailure() << std::hex << got << " is not near " << want;
    }
    return ::testing::AssertionSuccess();
}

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
    for (const Case& c : cases) {
        device->SetTextureStageState(0, TSS_COLOROP, c.op);
        device->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, c.rgb)) << c.what;
    }
    // A second stage takes the first one's result as its current colour.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    device->SetTextureStageState(1, TSS_COLORARG2, TA_TFACTOR);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0x202018));
    // The temporary register: the factor put aside, the diffuse colour added to it later.
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
    device->SetTextureStageState(0, TSS_RESULTARG, TA_TEMP);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTextureStageState(2, TSS_COLOROP, 7); // add
    device->SetTextureStageState(2, TSS_COLORARG1, TA_CURRENT);
    device->SetTextureStageState(2, TSS_COLORARG2, TA_TEMP);
    EXPECT_TRUE(Near(DrawQuad(0xFF808080) & 0xFFFFFF, 0xA0C0E0));
    device->SetTextureStageState(0, TSS_RESULTARG, TA_CURRENT);
    device->SetTextureStageState(2, TSS_COLOROP, TOP_DISABLE);
    device->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), OK);
    EXPECT_EQ(passes, 1u);
    device->SetTextureStageState(1, TSS_COLOROP, 22); // bump mapping is not carried out
    EXPECT_EQ(device->ValidateDevice(&passes), ERR_UNSUPPORTEDCOLOROPERATION);
    GfxCaps caps{};
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.TextureOpCaps & (1u << 21), 0u);
    EXPECT_NE(caps.TextureOpCaps & (1u << 3), 0u); // modulate
    EXPECT_NE(caps.PrimitiveMiscCaps & PMISCCAPS_TSSARGTEMP, 0u);
}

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
    device->SetRenderState(RS_ALPHAREF, 0xFF);
    EXPECT_EQ(DrawQuad(0x40FFFFFF) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(FixedFunctionTest, FogFromDepthOrFromTheVertex) {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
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
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0xFF000000, 0.25f, 0.5f) & 0xFFFFFF, 0x8080FF));
    EXPECT_TRUE(Near(DrawQuad(0xFFFFFFFF, 0xFF000000, 0.25f, 0.0f) & 0xFFFFFF, 0xFFFFFF));
    // Without a table mode the vertex gives the factor in its specular alpha.
    device->SetRenderState(RS_FOGTABLEMODE, 0);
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
    shift.m[2][0] = 0.5f;
    device->SetTransform(TS_TEXTURE0, &shift);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0xFF0000u); // not until the stage asks
    device->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, 2);
    EXPECT_EQ(DrawQuad(0xFFFFFFFF) & 0xFFFFFF, 0x00FF00u);
}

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
    turn.m[0][0] = 1, turn.m[1][1] = -1, turn.m[2][2] = -1, turn.m[3][3] = 1;
    turn.m[3][2] = 1; // and back to depth 0.5
    device->SetTransform(TS_WORLD, &turn);
    device->SetRenderState(RS_CULLMODE, 1);
    EXPECT_TRUE(Near(draw({0, 0, -1}, true), 0xA06040));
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
    EXPECT_FALSE(depthOk(FMT_D15S1));
    EXPECT_FALSE(depthOk(FMT_D24X4S4));
    GfxAdapterIdentifier id{};
    ASSERT_EQ(system->GetAdapterIdentifier(0, ENUM_NO_WHQL_LEVEL, &id), OK);
    EXPECT_EQ(id.VendorId, 0u); // no vendor quirks apply
    EXPECT_EQ(id.DeviceId, 0u);
    EXPECT_GT(system->GetAdapterModeCount(0), 0u);
}

} // namespace
