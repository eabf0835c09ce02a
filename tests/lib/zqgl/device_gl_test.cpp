/*
 * Drives the rendering library through a real OpenGL back end and judges the result by pixels read
 * back from the back buffer. The tests choose windowed mode on the record before InitDevice,
 * because start-up already depends on it, then create a device, give it size, bit depths and
 * window mode, and draw only once SetMode has returned 1. The textured test builds small shape
 * images in arena memory, wraps them in TARs and sends them through one draw helper and one frame
 * helper, so its checks differ only in texture and render state. Surfaces fetched for reading are
 * counted references and are released after use.
 */
#include "gl_device_fixture.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"
#include "shapewrite/shape_writer.h"
#include "support/gl_driver.h"
#include "support/zqgl_fixture.h"
#include "sys/gfx_gl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace sys::gfx;

namespace {

TEST_F(DeviceOnOpenGL, StartsSetsAWindowedModeAndRunsFrames) {
    record->SetWindowed(true);
    ASSERT_TRUE(ZQGL::InitDevice());
    ZQGL::DeviceCaps* caps = ZQGL::Device::GetCaps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->adapterId, 0u); // no vendor quirks

    ZQGL::Device* device = record->CreateDevice();
    device->SetDisplaySize(800, 600);
    device->SetColourBits(32);
    device->SetDepthBits(24);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(device->backBufferFormat, FMT_X8R8G8B8);
    EXPECT_TRUE(ZQGL::Device::HasHardwareTnL());
    for (int i = 0; i < 3; ++i) {
        device->BeginFrame();
        device->EndFrame();
    }
    // Counts finished frames. The present made during the mode set does not count, so three
    // Begin/End pairs give exactly 3.
    EXPECT_EQ(ZQGL::GetFrameCounter(), 3u);

    // The mode set cleared the back buffer to opaque black.
    sys::GfxSurface* back = nullptr;
    ASSERT_EQ(ZQGL::GetD3DDevice()->GetBackBuffer(0, &back), OK);
    sys::GfxLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    const uint32_t* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(row[0], 0xFF000000u);
    // Column 799 is the last pixel of an 800-wide row, so the clear reached the right edge and not
    // just the first pixel.
    EXPECT_EQ(row[799], 0xFF000000u);
    back->UnlockRect();
    back->Release();

    // A second mode set resizes the offscreen buffer on the same context.
    device->SetDisplaySize(640, 480);
    // Only the size changed since the first mode set. The view port must follow it to 640 x 480
    // without the test setting one, which shows that SetMode puts the view port back to the whole
    // target.
    ASSERT_EQ(device->SetMode(), 1);
    sys::GfxViewport viewport{};
    ZQGL::GetD3DDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);

    // Moving into a window the host lends keeps the context: the library's
    // own window goes, the device draws on.
    sys::WindowHost& windows = ZQGL::GetD3D()->Windows();
    ASSERT_TRUE(windows.RegisterClass("host"));
    sys::WindowId host = windows.Create("host", "host", sys::WindowKind::Hidden, 0, 0, 640, 480);
    ASSERT_NE(host, 0u);
    // Read before the next mode set, since afterwards GetDeviceWindow answers with the lent window
    // and the old id could no longer be checked.
    sys::WindowId own = ZQGL::GetDeviceWindow();
    // Takes the address of the id, so host stays in scope until the test ends.
    device->SetExternalWindow(&host);
    device->SetWindowMode(3);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_FALSE(windows.IsWindow(own));
    device->BeginFrame();
    // Goes straight to the device without a view port, so the whole target turns green. The flags
    // name only the colour target, so the depth value 1.0 plays no part.
    ASSERT_EQ(ZQGL::GetD3DDevice()->Clear(0, nullptr, CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), OK);
    device->EndFrame();
    ASSERT_EQ(ZQGL::GetD3DDevice()->GetBackBuffer(0, &back), OK);
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0xFF00FF00u);
    back->UnlockRect();
    back->Release();
}

TEST_F(DeviceOnOpenGL, ViewPortsClearTheirOwnRectangleCountedFromTheTop) {
    record->SetWindowed(true);
    ASSERT_TRUE(ZQGL::InitDevice());
    ZQGL::Device* device = record->CreateDevice();
    device->SetDisplaySize(320, 240);
    device->SetColourBits(32);
    device->SetDepthBits(24);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);

    device->BeginFrame();
    ZQGL::ViewPort* v = device->CreateViewPort();
    ASSERT_NE(v, nullptr);
    // Left 100, top 20, 80 wide, 40 high: columns 100 to 179 and rows 20 to 59 belong to the view
    // port. The checks below take its two opposite corners and the pixels just outside the left
    // and top edges.
    v->SetRect(100, 20, 80, 40, 0, 1);
    v->clearColour = 0xFF00FF00;
    v->Begin();
    EXPECT_EQ(v->Clear(CLEAR_TARGET | CLEAR_ZBUFFER), OK);
    v->End();
    device->EndFrame();

    sys::GfxSurface* back = nullptr;
    ASSERT_EQ(ZQGL::GetD3DDevice()->GetBackBuffer(0, &back), OK);
    sys::GfxLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    auto at = [&](int x, int y) {
        // Pitch is in bytes and a pixel takes four, so Pitch / 4 is the step from row to row. It
        // may exceed the width, so the width must not be used instead. The lambda reads through
        // locked and is valid only until UnlockRect.
        return static_cast<const uint32_t*>(locked.pBits)[size_t(y) * (locked.Pitch / 4) + x];
    };
    EXPECT_EQ(at(100, 20), 0xFF00FF00u);
    EXPECT_EQ(at(179, 59), 0xFF00FF00u);
    EXPECT_EQ(at(99, 20), 0xFF000000u);
    EXPECT_EQ(at(100, 19), 0xFF000000u);
    // OpenGL counts rows from the bottom. Row 200 from the top is row 39 from the bottom of a
    // 240-row target, inside 20 to 59, so an unconverted rectangle would have coloured this pixel.
    EXPECT_EQ(at(140, 200), 0xFF000000u); // the same rows counted from the bottom
    back->UnlockRect();
    back->Release();
}

// A 4 x 4 image with a shared area: a paletted one (top rows index 0, bottom
// rows index 1) or a one-colour one of another code.
std::unique_ptr<ArenaBytes> Picture(uint8_t code, uint32_t top, uint32_t bottom,
                                    std::vector<uint8_t> pixels = {}) {
    shapewrite::ShapeImage i;
    i.code = code;
    i.width = i.height = 4;
    i.hasinfo = true;
    i.info.assign(64, 0);
    // Only this code uses top and bottom; the others ignore them and take the pixel bytes as
    // given.
    if (code == 0x7B) {
        i.pixels = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
        i.haspalette = true;
        i.paletteentries = 256;
        // 256 entries of four bytes. Entry 0 receives top and entry 1, at byte 4, receives bottom;
        // the rest stay zero because the image uses no other index.
        i.palette.assign(256 * 4, 0);
        std::memcpy(&i.palette[0], &top, 4);
        std::memcpy(&i.palette[4], &bottom, 4);
    } else {
        i.pixels = std::move(pixels);
    }
    return std::make_unique<ArenaBytes>(shapewrite::build_shape(i));
}

// A view into the arena bytes, not a copy: the pointer is good only while the unique_ptr holds
// them.
const SHAPE* ShapeOf(const std::unique_ptr<ArenaBytes>& bytes) {
    return reinterpret_cast<const SHAPE*>(bytes->data());
}

TEST_F(DeviceOnOpenGL, DrawsTexturedQuadsUprightInsideTheViewPortAtTheirDepth) {
    record->SetWindowed(true);
    ASSERT_TRUE(ZQGL::InitDevice());
    ZQGL::Device* device = record->CreateDevice();
    device->SetDisplaySize(64, 64);
    device->SetColourBits(32);
    device->SetDepthBits(24);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    sys::GfxDevice* d3d = ZQGL::GetD3DDevice();
    ASSERT_TRUE(ZQGL::D3DCAPS_IsFormatSupported(FMT_P8));

    // Positions (x, y, z) and texture coordinates: four of nothing, a quad at
    // depth 0.5 and the same quad at 0.7.
    std::vector<float> vertices(4 * 5, 9.0f);
    // Each vertex is x, y, z, u, v: five floats, or 20 bytes, the stride passed below. With the
    // four filler vertices in front, the quad at 0.5 starts at vertex 4 and the one at 0.7 at
    // vertex 8. Texture row 0 goes with y = 1, the upper edge.
    for (float z : {0.5f, 0.7f})
        for (auto [x, y, u, v] :
             {std::array<float, 4>{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}})
            vertices.insert(vertices.end(), {x, y, z, u, v});
    // Both triangles run the same way round, upper left, upper right, lower left, then lower left,
    // upper right, lower right, so one cull mode drops or keeps the whole quad. Six 16-bit indices
    // make the 12 bytes given to the index buffer.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    ZQGL::VertexBuffer* vb = ZQGL::CreateFilledVertexBuffer(uint32_t(vertices.size() * 4), 20,
                                                            USAGE_WRITEONLY, 0, vertices.data(), 0);
    ZQGL::IndexBuffer* ib = ZQGL::CreateFilledIndexBuffer(12, indices, USAGE_WRITEONLY, 0);
    ASSERT_TRUE(vb && vb->deviceBuffer && ib && ib->deviceBuffer);

    static const uint32_t declaration[] = {0x20000000, 0x40020000, 0x40010001, 0xFFFFFFFF};
    // Positions pass through unchanged with w = 1, so -1 to 1 spans the view port and the z of a
    // vertex reaches the depth test as written.
    auto vsTokens =
        ShaderTokens(VertexShaderVersion(1, 1), "void main() { oPos = vec4(v0.xyz, 1.0); "
                                                "oT0 = v1; }\n");
    auto psTokens =
        ShaderTokens(PixelShaderVersion(1, 1), "void main() { oC0 = texture(s0, oT0.xy); }\n");
    ZQGL::VertexShader* vs =
        ZQGL::VertexShader::Create(declaration, vsTokens.data(), uint32_t(vsTokens.size()));
    ZQGL::PixelShader* ps = ZQGL::PixelShader::Create(psTokens.data());
    ASSERT_NE(vs->handle, 0u) << static_cast<sys::GlGfxSystem*>(ZQGL::GetD3D())->LastError();
    ASSERT_NE(ps->handle, 0u);
    // Token streams that are not of that form are refused.
    uint32_t refused = 0;
    // Each stream starts from a good one and breaks a single thing, so a refusal can only come
    // from that change.
    std::vector<uint32_t> bad = psTokens;
    bad.back() = 0; // no end token
    EXPECT_EQ(d3d->CreatePixelShader(bad.data(), &refused), ERR_INVALIDCALL);
    bad = psTokens;
    bad[2] ^= 1; // not GLSL
    EXPECT_EQ(d3d->CreatePixelShader(bad.data(), &refused), ERR_INVALIDCALL);
    // Well-formed tokens around source that uses an undeclared name: here it is the GLSL compiler
    // that has to say no.
    bad = ShaderTokens(PixelShaderVersion(1, 1), "void main() { oC0 = nothing; }\n");
    EXPECT_EQ(d3d->CreatePixelShader(bad.data(), &refused), ERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreatePixelShader(vsTokens.data(), &refused), ERR_INVALIDCALL); // a vertex one

    auto paletted = Picture(0x7B, 0xFFFF0000, 0xFF00FF00); // red over green
    auto swapped = Picture(0x7B, 0xFF0000FF, 0xFFFFFF00);  // blue over yellow
    auto blue565 = Picture(0x78, 0, 0, std::vector<uint8_t>(32, 0));
    // Pixel data starts 16 bytes into the shape and each pixel is two bytes, low byte first.
    // Writing 0x1F into the low byte gives 0x001F, all five blue bits and no red or green.
    for (int i = 0; i < 16; ++i)
        blue565->data()[16 + 2 * i] = 0x1F;
    // The TAR keeps the address it is given, as the GetShape check shows, so the shape bytes must
    // outlive it. They are declared earlier and are therefore destroyed later.
    ZQGL::TAR tar(ShapeOf(paletted));
    ZQGL::TAR flat(ShapeOf(blue565));
    ASSERT_EQ(tar.GetShape(), ShapeOf(paletted));
    ASSERT_NE(tar.GetTexture(), nullptr);
    for (ZQGL::TAR* t : {&tar, &flat})
        t->filterMode = 1, t->mipMode = 0;

    // The base vertex is added to every index, so one index buffer serves both quads: 4 picks the
    // near one, 8 the far one. Ignoring it would draw the filler vertices at 9.0, outside the clip
    // range.
    auto draw = [&](ZQGL::TAR& texture, uint32_t baseVertex) {
        texture.Apply();
        ZQGL::StateSetVertexShader(vs->handle);
        ZQGL::StateSetPixelShader(ps->handle);
        ZQGL::StateSetStreamSource(0, vb);
        ZQGL::StateSetIndices(ib, baseVertex);
        ZQGL::StateFlushIndices();
        ZQGL::SetCurrentPrimitiveType(PT_TRIANGLELIST);
        EXPECT_EQ(ZQGL::DrawIndexedPrimitive(0, 4, 0, 2), OK);
    };
    ZQGL::ViewPort* view = device->CreateViewPort();
    // Columns 16 to 47 and rows 8 to 39. The image's upper half lands on rows 8 to 23 and its
    // lower half on rows 24 to 39, which is why (20, 12) and (40, 36) are the pixels sampled.
    view->SetRect(16, 8, 32, 32, 0, 1);
    view->clearColour = 0xFF000000;
    // Lies between the two quads: with the less test, 0.5 passes and 0.7 fails.
    view->clearDepth = 0.6f;
    auto frame = [&](ZQGL::TAR& first, ZQGL::TAR* second) {
        device->BeginFrame();
        view->Begin();
        EXPECT_EQ(view->Clear(CLEAR_TARGET | CLEAR_ZBUFFER), OK);
        d3d->SetRenderState(RS_ZFUNC, 2); // less
        draw(first, 4);
        if (second)
            draw(*second, 8); // behind the cleared depth: hidden
        view->End();
        device->EndFrame();
    };
    // Fetches and releases the back buffer on each call, so no reference is held from frame to
    // frame. A failed lock yields 0, which matches no expected colour, as those all have alpha
    // 0xFF.
    auto pixel = [&](int x, int y) {
        sys::GfxSurface* back = nullptr;
        d3d->GetBackBuffer(0, &back);
        sys::GfxLockedRect locked{};
        uint32_t value = 0;
        if (back->LockRect(&locked, nullptr, LOCK_READONLY) == OK) {
            value = static_cast<const uint32_t*>(locked.pBits)[size_t(y) * (locked.Pitch / 4) + x];
            back->UnlockRect();
        }
        back->Release();
        return value;
    };

    frame(tar, &flat);
    EXPECT_EQ(pixel(20, 12), 0xFFFF0000u); // top rows of the image at the top
    EXPECT_EQ(pixel(40, 36), 0xFF00FF00u);
    EXPECT_EQ(pixel(10, 12), 0xFF000000u); // left of the view port
    EXPECT_EQ(pixel(20, 44), 0xFF000000u); // below it

    // A new palette shows in the next frame.
    tar.SetPalette(ShapeOf(swapped));
    // The indices in the image stay as they were and only their colours change. The TAR keeps this
    // palette, so later draws of it are blue over yellow.
    frame(tar, nullptr);
    EXPECT_EQ(pixel(20, 12), 0xFF0000FFu);
    EXPECT_EQ(pixel(40, 36), 0xFFFFFF00u);

    // The quad winds clockwise on the screen: culled only when clockwise faces are.
    EXPECT_EQ(device->cullMode, 3u);
    d3d->SetRenderState(RS_CULLMODE, 2);
    frame(tar, nullptr);
    EXPECT_EQ(pixel(20, 12), 0xFF000000u);
    d3d->SetRenderState(RS_CULLMODE, 3);

    // A 16-bit texture.
    frame(flat, nullptr);
    EXPECT_EQ(pixel(30, 20), 0xFF0000FFu);

    // Drawn into a render-target texture and sampled from it: still upright.
    ZQGL::TAR* target = ZQGL::TAR::CreateRenderTarget(32, 32, 32);
    ASSERT_NE(target, nullptr);
    target->filterMode = 1, target->mipMode = 0;
    ZQGL::TextureRenderContext* context = record->CreateTextureRenderContext();
    context->SetTarget(target, nullptr);
    ZQGL::ViewPort* inside = context->CreateViewPort();
    inside->SetRect(0, 0, 32, 32, 0, 1);
    context->BeginFrame();
    inside->Begin();
    EXPECT_EQ(inside->Clear(CLEAR_TARGET), OK);
    // The context was given no depth target, so the clear names colour only and the depth test is
    // off for these draws. It is switched on again before the next ordinary frame, which relies on
    // it.
    d3d->SetRenderState(RS_ZENABLE, 0);
    draw(tar, 4);
    d3d->SetRenderState(RS_CULLMODE, 2); // dropped in a texture too, or blue would cover it
    draw(flat, 4);
    d3d->SetRenderState(RS_CULLMODE, 3);
    inside->End();
    context->EndFrame();
    d3d->SetRenderState(RS_ZENABLE, 1);
    frame(*target, nullptr);
    // Blue above yellow, as in the direct draw. A flip in writing or in sampling the target would
    // swap the two.
    EXPECT_EQ(pixel(20, 12), 0xFF0000FFu);
    EXPECT_EQ(pixel(40, 36), 0xFFFFFF00u);

    // Block-compressed: one 4 x 4 block of pure green.
    if (ZQGL::D3DCAPS_IsFormatSupported(FMT_DXT1)) {
        // The block holds two 16-bit end colours, both 0x07E0 with the low byte first, which is
        // all six green bits, then 16 two-bit selectors. All selectors are zero and pick the first
        // colour.
        auto dxt = Picture(0x60, 0, 0, {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
        ZQGL::TAR compressed(ShapeOf(dxt));
        compressed.filterMode = 1, compressed.mipMode = 0;
        ASSERT_NE(compressed.GetTexture(), nullptr);
        frame(compressed, nullptr);
        EXPECT_EQ(pixel(30, 20), 0xFF00FF00u);
    }

    // The context draws into the target, so it goes first and the TAR after it.
    record->DeleteTextureRenderContext(context);
    delete target;
    vs->Release();
    ps->Release();
    ZQGL::ReleaseVertexBuffer(vb, 0);
    ZQGL::DestroyIndexBuffer(ib);
}

} // namespace
