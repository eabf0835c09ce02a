#include "lib/zqgl/device.h"
#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "lib/zqgl/tar.h"
#include "lib/zqgl/view_port.h"
#include "support/gl_driver.h"
#include "support/zqgl_fixture.h"
#include "sys/gfx_gl.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sys::gfx;

namespace {

// The whole start-up on the OpenGL backend, headless: probe device, windowed
// mode set, frames.
class DeviceOnOpenGL : public ZqglFixture {
protected:
    ZQGL::DeviceRecord* record = nullptr;

    void SetUp() override {
        ZqglFixture::SetUp();
        UseHeadlessVideo();
        IgnoreGlDriverAllocations(true);
        ZQGL::ResetDeviceModule();
        std::string error;
        auto gl = sys::GlGfxSystem::Create(&error);
        if (!gl)
            GTEST_SKIP() << "no SDL video: " << error;
        // Skip only when this machine has no OpenGL 3.3 at all.
        gl->Windows().RegisterClass("probe");
        sys::WindowId w =
            gl->Windows().Create("probe", "probe", sys::WindowKind::Hidden, 0, 0, 8, 8);
        sys::GfxPresentParameters pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 8;
        pp.BackBufferFormat = FMT_X8R8G8B8;
        pp.Windowed = 1;
        sys::GfxDevice* probe = nullptr;
        if (!w || gl->CreateDevice(0, DEVTYPE_HAL, w, 0, &pp, &probe) < 0)
            GTEST_SKIP() << "no OpenGL device: " << gl->LastError();
        probe->Release();
        gl->Windows().Destroy(w);
        gl->Windows().UnregisterClass("probe");
        ZQGL::InstallGfxSystem(std::move(gl));
        record = new ZQGL::DeviceRecord();
    }
    void TearDown() override {
        ZQGL::ShutdownDevice();
        ZQGL::ResetDeviceModule();
        delete record;
        IgnoreGlDriverAllocations(false);
        ZqglFixture::TearDown();
    }
};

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
    EXPECT_EQ(ZQGL::GetFrameCounter(), 3u);

    // The mode set cleared the back buffer to opaque black.
    sys::GfxSurface* back = nullptr;
    ASSERT_EQ(ZQGL::GetD3DDevice()->GetBackBuffer(0, &back), OK);
    sys::GfxLockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    const uint32_t* row = static_cast<const uint32_t*>(locked.pBits);
    EXPECT_EQ(row[0], 0xFF000000u);
    EXPECT_EQ(row[799], 0xFF000000u);
    back->UnlockRect();
    back->Release();

    // A second mode set resizes the offscreen buffer on the same context.
    device->SetDisplaySize(640, 480);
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
    sys::WindowId own = ZQGL::GetDeviceWindow();
    device->SetExternalWindow(&host);
    device->SetWindowMode(3);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_FALSE(windows.IsWindow(own));
    device->BeginFrame();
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
        return static_cast<const uint32_t*>(locked.pBits)[size_t(y) * (locked.Pitch / 4) + x];
    };
    EXPECT_EQ(at(100, 20), 0xFF00FF00u);
    EXPECT_EQ(at(179, 59), 0xFF00FF00u);
    EXPECT_EQ(at(99, 20), 0xFF000000u);
    EXPECT_EQ(at(100, 19), 0xFF000000u);
    EXPECT_EQ(at(140, 200), 0xFF000000u); // the same rows counted from the bottom
    back->UnlockRect();
    back->Release();

    // Without device textures or buffers on this backend, records and buffers
    // still work as empty ones.
    ZQGL::TAR tar(nullptr);
    EXPECT_EQ(tar.GetTexture(), nullptr);
    tar.Apply();
    ZQGL::VertexBuffer* vb = ZQGL::CreateVertexBuffer(64, 16, 0, 0, 0, 0);
    ASSERT_NE(vb, nullptr);
    uint8_t* p = nullptr;
    EXPECT_LT(vb->Lock(0, 16, &p, 0), 0);
    EXPECT_EQ(p, nullptr);
    ZQGL::ReleaseVertexBuffer(vb, 0);
}

} // namespace
