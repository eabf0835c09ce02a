/*
 * Follows a device through mode sets, frames, loss and reset, and render state changes on a null
 * graphics system. Scripted result lists are used up one entry per call, so their length decides
 * how often a step fails before it succeeds. Calls are logged as text, and the callbacks installed
 * by the fixture write into the same log, which lets a test compare their position with that of
 * device calls. The fixture stores size and bit depths but leaves the window mode to each test,
 * and nothing reaches a device until SetMode.
 */
#include "null_device_fixture.h"

#include "lib/platform/input/window.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/tar.h"

using namespace sys::gfx;
using ZQGL::Device;

namespace {

// The callbacks are plain functions without a context argument, so they reach the null system
// through this pointer. SetUp fills it before it installs them.
sys::NullGfxSystem* gNotes = nullptr;
void NoteIdle() {
    gNotes->Note("idle");
}
void NoteReset() {
    gNotes->Note("deviceReset");
}

class DeviceTest : public ZqglTest {
protected:
    Device* device = nullptr;

    void SetUp() override {
        // Must run first: it provides gfx and record, which the rest of the set-up uses.
        ZqglTest::SetUp();
        gNotes = gfx;
        device = Start();
        device->SetDisplaySize(800, 600);
        device->SetColourBits(32);
        device->SetDepthBits(24);
        device->SetLostDeviceIdleCallback(NoteIdle);
        device->SetDeviceResetCallback(NoteReset);
    }
};

TEST_F(DeviceTest, FirstModeSetMakesWindowAndDeviceThenSendsTheSettings) {
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    sys::WindowId window = ZQGL::GetDeviceWindow();
    ASSERT_NE(window, 0u);
    // In window mode 1 the window gets the default position and the display size. Full-screen mode
    // places it at 0, 0 in the size of the screen instead.
    EXPECT_GE(gfx->Find("CreateWindow " + std::to_string(window) + " ZQGL PC 1 " +
                        std::to_string(sys::kWindowDefaultPos) + " " +
                        std::to_string(sys::kWindowDefaultPos) + " 800 600"),
              0);
    EXPECT_EQ(WINDOW_getmainwindow(), window);
    EXPECT_EQ(WINDOW_isfullscreen(), 0);
    // Windowed on a 32-bit desktop: 24 depth bits become 32, so D32.
    int created = gfx->Find("CreateDevice window=" + std::to_string(window) +
                            " flags=0x80 size=800x600 format=22 depth=71 windowed=1");
    ASSERT_GE(created, 0);
    int zwrite = gfx->Find("SetRenderState 14 1", created);
    int normalize = gfx->Find("SetRenderState 143 1", created);
    int clear = gfx->Find("Clear 0 0x3 0xFF000000 1 0", created);
    int present = gfx->Find("Present", created);
    // A missing entry gives -1. As created is at least 0, the chain then breaks at that entry, so
    // this checks presence and order at once.
    EXPECT_TRUE(created < zwrite && zwrite < normalize && normalize < clear && clear < present);
    EXPECT_GE(gfx->Find("LightEnable 2 1", created), 0);
    EXPECT_GE(gfx->Find("LightEnable 3 0", created), 0);
    // Lights are numbered from 0, so with eight of them 7 is the last index and 8 must not be
    // touched.
    EXPECT_EQ(gfx->Find("LightEnable 8 0", created), -1); // the adapter has 8 lights
    EXPECT_EQ(device->lightCount, 8u);
    EXPECT_GE(gfx->Find("SetMaterial diffuse=0,0,0,0 ambient=1,1,1,1", created), 0);
    EXPECT_EQ(ZQGL::gScreenWidth, 800u);
    EXPECT_EQ(ZQGL::gScreenHeight, 600u);
    WindowDisplayRect rect = WINDOW_getdisplayrect();
    EXPECT_EQ(rect.width, 800);
    EXPECT_EQ(rect.height, 600);
    EXPECT_FALSE(device->firstModePending);
    EXPECT_EQ(device->colourBits, 32u);
    EXPECT_TRUE(Device::HasHardwareTnL());
    EXPECT_TRUE(Device::HasHardwareVertexShaders());

    // A second mode set resets the same device.
    gfx->log.clear();
    // The log was emptied just before, so the counts below concern the second mode set alone: the
    // device is reset and the window resized, and neither is made anew.
    device->SetDisplaySize(640, 480);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(CountPrefix("CreateDevice"), 0);
    EXPECT_GE(gfx->Find("Reset size=640x480 format=22 depth=71 windowed=1"), 0);
    EXPECT_GE(gfx->Find("SetBounds " + std::to_string(window) + " 0 0 640 480"), 0);
    EXPECT_EQ(CountPrefix("DestroyWindow"), 0);
}

TEST_F(DeviceTest, FullScreenModeSetFailsWithoutAColourPair) {
    // With no pair of colour formats to choose from, the mode set gives up before it tries to
    // create a device, hence the count of 0.
    gfx->script.fullScreenPairs = {};
    device->SetWindowMode(0);
    EXPECT_EQ(device->SetMode(), 0);
    EXPECT_EQ(CountPrefix("CreateDevice"), 0);
    // An external window goes on to the device anyway.
    sys::WindowId external =
        gfx->Windows().RegisterClass("host")
            ? gfx->Windows().Create("host", "host", sys::WindowKind::Overlapped, 0, 0, 800, 600)
            : 0;
    device->SetExternalWindow(&external);
    device->SetWindowMode(2);
    EXPECT_EQ(device->SetMode(), 1);
    // The log was not cleared, so the count covers both mode sets and the one creation belongs to
    // the second.
    EXPECT_EQ(CountPrefix("CreateDevice"), 1);
}

TEST_F(DeviceTest, DeviceCreationFallsBackToSoftwareVertexProcessing) {
    // One failure only: the first attempt uses it up and the second succeeds.
    gfx->script.createResults = {ERR_NOTAVAILABLE};
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    int mixed = FindPrefix("CreateDevice");
    EXPECT_NE(gfx->log[mixed].find("flags=0x80"), std::string::npos);
    int software = FindPrefix("CreateDevice", mixed + 1);
    // Guards the next line, where a result of -1 would be used as an index into the log.
    ASSERT_GT(software, mixed);
    EXPECT_NE(gfx->log[software].find("flags=0x20"), std::string::npos);

    gfx->log.clear();
    ZQGL::ResetDeviceModule(); // forget the device: the next mode set creates again
    // Both attempts fail now, and SetMode reports it by returning 0.
    gfx->script.createResults = {ERR_NOTAVAILABLE, ERR_NOTAVAILABLE};
    EXPECT_EQ(device->SetMode(), 0);
}

TEST_F(DeviceTest, ExternalWindowsAreNeverDestroyed) {
    ASSERT_TRUE(gfx->Windows().RegisterClass("host"));
    sys::WindowId external =
        gfx->Windows().Create("host", "host", sys::WindowKind::Overlapped, 0, 0, 800, 600);
    device->SetExternalWindow(&external);
    device->SetWindowMode(3);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(ZQGL::GetDeviceWindow(), external);
    // The focus window is the external one; the presentation leaves it out.
    EXPECT_GE(FindPrefix("CreateDevice window=" + std::to_string(external)), 0);
    ASSERT_EQ(device->SetMode(), 1); // again in the same mode

    // Leaves the lent window for one of the library's own. The library destroys only windows it
    // made, so no destroy call may appear and the host's window must still exist.
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(CountPrefix("DestroyWindow"), 0);
    EXPECT_TRUE(gfx->Windows().IsWindow(external));
    // Kept for the next step, as GetDeviceWindow gives the external id after it.
    sys::WindowId own = ZQGL::GetDeviceWindow();
    EXPECT_NE(own, external);

    // Back to the external window: the library's own window goes.
    device->SetWindowMode(2);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_GE(gfx->Find("DestroyWindow " + std::to_string(own)), 0);
    EXPECT_EQ(ZQGL::GetDeviceWindow(), external);

    sys::WindowId none = 0;
    // Id 0 stands for no window. The external modes make none themselves, so the mode set has to
    // fail.
    device->SetExternalWindow(&none);
    EXPECT_EQ(device->SetMode(), 0);
}

TEST_F(DeviceTest, FullScreenWindowCoversTheScreen) {
    device->SetWindowMode(0);
    // 16 colour bits select format 23 and, with 24 depth bits, depth format 77, where the 32-bit
    // windowed case gets 22 and 71.
    device->SetColourBits(16);
    ASSERT_EQ(device->SetMode(), 1);
    sys::WindowId window = ZQGL::GetDeviceWindow();
    // The window takes the 1024 x 768 of the screen although the back buffer is 800 x 600.
    EXPECT_GE(gfx->Find("CreateWindow " + std::to_string(window) + " ZQGL PC 0 0 0 1024 768"), 0);
    EXPECT_EQ(WINDOW_isfullscreen(), 1);
    EXPECT_GE(FindPrefix("CreateDevice window=" + std::to_string(window) +
                         " flags=0x80 size=800x600 format=23 depth=77 windowed=0"),
              0);
}

TEST_F(DeviceTest, FrameIndexCyclesThroughTheBuffers) {
    device->backBufferCount = 3;
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(device->frameIndex, 1u);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i) {
        device->BeginFrame();
        device->EndFrame();
        seen.push_back(device->frameIndex);
    }
    // The index wraps after backBufferCount + 1 steps. With three back buffers it runs through 0
    // to 3, and from 1 after the mode set five frames give 2, 3, 0, 1, 2.
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 3, 0, 1, 2}));
    EXPECT_EQ(ZQGL::GetFrameCounter(), 5u);
    // A new mode set starts both counters again: index 1 and frame count 0, whatever was drawn
    // before.
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(device->frameIndex, 1u);
    EXPECT_EQ(ZQGL::GetFrameCounter(), 0u);
}

TEST_F(DeviceTest, BeginFrameEmptiesTheMessageQueue) {
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    gfx->script.pendingMessages = 3;
    // A draw made ahead of the frame. BeginFrame has to leave the draw count at 0, so the
    // statistics cover one frame at a time.
    ZQGL::DrawPrimitiveUP(3, "", 0);
    EXPECT_EQ(device->BeginFrame(), 0);
    EXPECT_EQ(gfx->script.pendingMessages, 0);
    EXPECT_EQ(ZQGL::GetDrawStats().drawCalls, 0u);
    EXPECT_EQ(ZQGL::GetCurrentDevice(), device);
}

TEST_F(DeviceTest, LostDeviceReleasesResetsAndRestoresInOrder) {
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);

    // A texture render context holding a target surface across the loss.
    ZQGL::TAR* tar = ZQGL::TAR::CreateRenderTarget(64, 32, 32);
    ASSERT_NE(tar, nullptr);
    ASSERT_NE(tar->GetTexture(), nullptr);
    ZQGL::TextureRenderContext* target = record->CreateTextureRenderContext();
    target->SetTarget(tar, nullptr);
    sys::GfxSurface* level0 = target->colourSurface;
    ASSERT_NE(level0, nullptr);
    // Two references while at rest. The count on the new surface is compared further down, when
    // the test holds one of its own as well.
    EXPECT_EQ(level0->RefCount(), 2u);

    gfx->log.clear();
    gfx->script.presentResults = {ERR_DEVICELOST};
    // Two lost answers make two rounds of waiting, and the third says that the device can be
    // reset. The present result above is what sends EndFrame into this loop.
    gfx->script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICELOST, ERR_DEVICENOTRESET};
    gfx->script.pendingMessages = 5;
    device->BeginFrame();
    // Filled again because BeginFrame empties the queue. The wait in EndFrame then takes one
    // message in each of its two rounds: 5 - 2 = 3 remain.
    gfx->script.pendingMessages = 5;
    device->EndFrame();

    // Two idle rounds, each dispatching at most one message.
    EXPECT_EQ(gfx->Count("idle"), 2);
    EXPECT_EQ(gfx->script.pendingMessages, 3);
    // The null device refuses a reset while the surfaces are held: it went through.
    int reset = FindPrefix("Reset ");
    ASSERT_GE(reset, 0);
    int back = gfx->Find("GetBackBuffer 0", reset);
    int depth = gfx->Find("GetDepthStencilSurface", reset);
    int factor = gfx->Find("SetRenderState 60 4294967295", reset);
    int stages = FindPrefix("SetTextureStageState", reset);
    int notified = gfx->Find("deviceReset", reset);
    // After the reset the surfaces are fetched first, then the render and texture stage states are
    // sent again, and the callback comes last, so it finds a device that is ready for use.
    EXPECT_TRUE(reset < back && back < depth && depth < factor && factor < stages &&
                stages < notified);
    EXPECT_GT(gfx->Find("Release backbuffer"), reset - 1);
    EXPECT_EQ(gfx->Count("resetFailed"), 0);
    EXPECT_EQ(ZQGL::GetFrameCounter(), 1u); // 0 after the reset, then this frame's end

    // The target texture was given up before the reset and made again after
    // it, as the device's record shows (a freed address may come back), and
    // the context draws into the new one.
    const int released = FindPrefix("Release texture#");
    ASSERT_GE(released, 0);
    EXPECT_LT(released, reset);
    // Skips the eight characters of "Release ". What remains is the texture's name, with a dot and
    // more after it if the entry is for a level.
    std::string given = gfx->log[released].substr(8);
    given = given.substr(0, given.find('.')); // a level names its texture
    const int created = FindPrefix("CreateTexture 64x32", reset);
    ASSERT_GT(created, reset);
    // The name of the new texture is the last word of its creation entry.
    const std::string name = gfx->log[created].substr(gfx->log[created].rfind(' ') + 1);
    EXPECT_NE(name, given);
    sys::GfxTexture* remade = tar->GetTexture();
    ASSERT_NE(remade, nullptr);
    sys::GfxSurface* level = nullptr;
    ASSERT_EQ(remade->GetSurfaceLevel(0, &level), OK);
    EXPECT_EQ(target->colourSurface, level);
    // One more than at rest, because GetSurfaceLevel adds a reference for the caller. The Release
    // on the next line gives it back.
    EXPECT_EQ(level->RefCount(), 3u);
    level->Release();
    // The context lets go of its surface before the TAR is deleted, so the texture can really be
    // freed and its release shows in the log.
    record->DeleteTextureRenderContext(target);
    delete tar;
    // The texture the context drew into was the one made after the reset.
    EXPECT_GT(gfx->Find("Release " + name), created);
}

TEST_F(DeviceTest, ResetThatFailsTwiceCallsTheResetFailedCallback) {
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    gfx->log.clear();
    gfx->script.cooperativeLevels = {ERR_DEVICENOTRESET, ERR_DEVICENOTRESET};
    // Both tries fail, so the lost-device handling stops retrying and turns to the reset-failed
    // callback. This test leaves the default callback in place.
    gfx->script.resetResults = {ERR_DEVICELOST, ERR_DEVICELOST};
    device->HandleLostDevice();
    EXPECT_EQ(CountPrefix("Reset "), 2);
    int minimize = gfx->Find("ShowWindow " + std::to_string(ZQGL::GetDeviceWindow()) + " 1");
    // The search for the reset returns the first one, so the window is minimized at some point
    // after the first try.
    EXPECT_GT(minimize, FindPrefix("Reset "));
    // The default callback asks the window to close.
    EXPECT_TRUE(gfx->Windows().CloseRequested(ZQGL::GetDeviceWindow()));
    EXPECT_GE(gfx->Find("deviceReset"), 0);

    // A device that reports itself fine after a failed reset is still a failure.
    gfx->script.cooperativeLevels = {OK};
    gfx->script.resetResults = {E_FAIL};
    EXPECT_EQ(device->Reset(), E_FAIL);
}

TEST_F(DeviceTest, NothingHappensWhenTheDeviceIsFine) {
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    gfx->log.clear();
    // Nothing is scripted for the cooperative level, and the null device then reports that it is
    // fine. Neither a reset nor the callback may follow.
    device->HandleLostDevice();
    EXPECT_EQ(CountPrefix("Reset "), 0);
    EXPECT_EQ(gfx->Count("deviceReset"), 0);
}

TEST_F(DeviceTest, RenderStateSettersStoreBeforeTheDeviceAndSendAfter) {
    device->SetStencilRef(7);
    device->SetZWriteEnable(false);
    // False means that the value was not sent, not that it was dropped: the mask is stored and
    // waits for a device.
    EXPECT_FALSE(device->SetColourWriteEnable(5)); // no device yet
    EXPECT_EQ(device->colourWriteMask, 5u);
    EXPECT_EQ(CountPrefix("SetRenderState"), 0);

    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    // The mode set sends what was stored earlier, so calls made before there was a device are not
    // lost.
    EXPECT_GE(gfx->Find("SetRenderState 57 7"), 0);
    EXPECT_GE(gfx->Find("SetRenderState 14 0"), 0);
    gfx->log.clear();
    // The setter compares with the value the device already has and sends nothing if they agree.
    device->SetZWriteEnable(false); // same as the device has
    EXPECT_EQ(CountPrefix("SetRenderState 14"), 0);
    device->SetZWriteEnable(true);
    EXPECT_EQ(gfx->Count("SetRenderState 14 1"), 1);
    EXPECT_TRUE(device->SetStencilEnable(true));
    EXPECT_EQ(gfx->Count("SetRenderState 52 1"), 1);
    EXPECT_TRUE(device->SetColourWriteEnable(7));
    EXPECT_EQ(gfx->Count("SetRenderState 168 7"), 1);

    // Takes away the capability the colour mask depends on. The setter answers false and keeps the
    // new mask, as it does without a device, but sends nothing.
    ZQGL::D3DCAPS_Current()->caps.PrimitiveMiscCaps = 0;
    EXPECT_FALSE(device->SetColourWriteEnable(3));
    EXPECT_EQ(device->colourWriteMask, 3u);
    EXPECT_EQ(CountPrefix("SetRenderState 168 3"), 0);

    device->SetSoftwareVertexProcessing(1);
    device->SetSoftwareVertexProcessing(1);
    // Two equal calls, one state change.
    EXPECT_EQ(gfx->Count("SetRenderState 153 1"), 1);
}

struct ShaderFlagCase {
    uint32_t vendor, deviceId, vertexShaderVersion;
    bool expected;
};

class HardwareShaderFlag : public DeviceTest,
                           public ::testing::WithParamInterface<ShaderFlagCase> {};

TEST_P(HardwareShaderFlag, FollowsCapsAndAdapterIdentity) {
    const ShaderFlagCase& c = GetParam();
    // Set after the fixture's start-up but before SetMode. The checks therefore show that the mode
    // set reads the adapter's identity and capabilities afresh and does not rely on what start-up
    // found.
    gfx->script.identifier.VendorId = c.vendor;
    gfx->script.identifier.DeviceId = c.deviceId;
    gfx->script.caps.VertexShaderVersion = c.vertexShaderVersion;
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_EQ(Device::HasHardwareVertexShaders(), c.expected);
    // The shift binds tighter than the or, so 0x10DE and 0x0171 give 0x10DE0171.
    EXPECT_EQ(ZQGL::D3DCAPS_Current()->adapterId, c.vendor << 16 | c.deviceId);
}

// The first two rows report the same shader version as the third and differ only in identity, so
// for them it is the adapter id that turns the flag off. The last row has the identity of the
// third, and there the version alone does it.
INSTANTIATE_TEST_SUITE_P(Table, HardwareShaderFlag,
                         ::testing::Values(ShaderFlagCase{0x10DE, 0x0171, 0xFFFE0101, false},
                                           ShaderFlagCase{0x5333, 0x9102, 0xFFFE0101, false},
                                           ShaderFlagCase{0x10DE, 0x0200, 0xFFFE0101, true},
                                           ShaderFlagCase{0x10DE, 0x0200, 0xFFFE0000, false}));

TEST_F(DeviceTest, HardwareFlagsKeepTheirValueWithoutAPureDevice) {
    // Replaces the whole set of device capabilities and leaves out the pure-device bit. The script
    // still reports its usual shader version, yet the shader flag stays at its starting value.
    gfx->script.caps.DevCaps = DEVCAPS_HWRASTERIZATION | DEVCAPS_HWTRANSFORMANDLIGHT;
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    EXPECT_TRUE(Device::HasHardwareTnL());
    EXPECT_FALSE(Device::HasHardwareVertexShaders()); // false at start, never recomputed
}

} // namespace
