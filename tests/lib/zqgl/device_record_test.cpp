/*
 * Checks the bookkeeping around devices on a null graphics system: the record's list of contexts,
 * the probe that fills the capability record at start-up, the allocation hooks, the surfaces of
 * render targets and the constants published by name. The null system answers from a script and
 * writes each call to a log as text. Tests set the script before InitDevice and then search the
 * log, passing an earlier hit as the starting index to prove that one call came after another.
 */
#include "null_device_fixture.h"

#include "lib/platform/memory/arena.h"
#include "lib/zqgl/hooks.h"
#include "lib/zqgl/render_context.h"
#include "lib/zqgl/symbol_pool.h"
#include "lib/zqgl/tar.h"

#include <cstdlib>
#include <cstring>

using namespace sys::gfx;
using ZQGL::Device;

namespace {

TEST_F(ZqglTest, DestroyingTheCurrentDeviceMakesTheFirstOtherDeviceCurrent) {
    ASSERT_TRUE(ZQGL::InitDevice());
    Device* first = record->CreateDevice();
    ZQGL::TextureRenderContext* texture = record->CreateTextureRenderContext();
    Device* second = record->CreateDevice();
    EXPECT_EQ(ZQGL::GetCurrentDevice(), second);
    EXPECT_EQ(ZQGL::GetCurrentRenderContext(), second);
    // New contexts go to the front, so the list now runs second, texture, first.
    EXPECT_EQ(record->contexts, second);
    EXPECT_EQ(second->next, texture);

    record->DestroyDevice(second);
    EXPECT_EQ(ZQGL::GetCurrentDevice(), first); // the texture context is skipped
    // The current device is handed on, but the current render context is only cleared.
    EXPECT_EQ(ZQGL::GetCurrentRenderContext(), nullptr);
    record->DestroyDevice(first);
    EXPECT_EQ(ZQGL::GetCurrentDevice(), nullptr);
    // The texture context outlives both devices and is unlinked from them: it is the head and has
    // no successor.
    EXPECT_EQ(record->contexts, texture);
    EXPECT_EQ(texture->next, nullptr);
}

TEST_F(ZqglTest, TextureRenderContextsBecomeCurrentBetweenBeginAndEnd) {
    Device* device = Start();
    ZQGL::TextureRenderContext* texture = record->CreateTextureRenderContext();
    EXPECT_EQ(ZQGL::GetCurrentRenderContext(), device);
    // For the length of its frame the texture context takes the place of the device as current
    // render context, and EndFrame gives the place back.
    texture->BeginFrame();
    EXPECT_TRUE(texture->inUse);
    EXPECT_EQ(ZQGL::GetTextureRenderContext(), texture);
    EXPECT_EQ(ZQGL::GetCurrentRenderContext(), texture);
    texture->EndFrame();
    EXPECT_FALSE(texture->inUse);
    EXPECT_EQ(ZQGL::GetTextureRenderContext(), nullptr);
    EXPECT_EQ(ZQGL::GetCurrentRenderContext(), device);

    texture->BeginFrame();
    // Deleted in the middle of a frame, without EndFrame. The current texture context has to be
    // cleared here as well, or it would point at freed memory.
    record->DeleteTextureRenderContext(texture);
    EXPECT_EQ(ZQGL::GetTextureRenderContext(), nullptr);
    EXPECT_EQ(record->contexts, device);
}

TEST_F(ZqglTest, DeprecatedDeleteTellsOnce) {
    ASSERT_TRUE(ZQGL::InitDevice());
    // Drops whatever start-up printed, so the comparison sees the output of this one call.
    ClearPrinted();
    DeviceExtension::DeleteTextureRenderContext(record->CreateTextureRenderContext());
    EXPECT_EQ(Printed(), "\n----------------------\n"
                         "DeviceExtension::DeleteTextureRenderContext has been deprecated\n"
                         "and will be removed in ZQGL 4.09.00.  It has been replaced\n"
                         "by Device::DeleteTextureRenderContext, so please change\n"
                         "your code over now so you won't get broken when the old function is "
                         "removed.\n"
                         "----------------------\n\n");
    ClearPrinted();
    // The second call is silent but still deletes: the list is empty at the end.
    DeviceExtension::DeleteTextureRenderContext(record->CreateTextureRenderContext());
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(record->contexts, nullptr);
}

TEST_F(ZqglTest, StartUpFillsTheCapabilityRecordThroughAProbeDevice) {
    // Three refresh rates of one size and format are one mode entry.
    gfx->script.modes = {{800, 600, 60, FMT_R5G6B5},
                         {800, 600, 75, FMT_R5G6B5},
                         {800, 600, 85, FMT_R5G6B5},
                         {800, 600, 60, FMT_X8R8G8B8}};
    // The adapter id packs both numbers, vendor in the upper 16 bits: 0x1002 and 0x4C57 give
    // 0x10024C57.
    gfx->script.identifier.VendorId = 0x1002;
    gfx->script.identifier.DeviceId = 0x4C57;
    ASSERT_TRUE(ZQGL::InitDevice());
    ZQGL::DeviceCaps* caps = ZQGL::D3DCAPS_Current();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps, ZQGL::D3DCAPS_Record(false));
    // Four scripted modes, but only two different pairs of size and format.
    EXPECT_EQ(caps->modeCount, 2u);
    EXPECT_EQ(caps->adapterId, 0x10024C57u);
    EXPECT_STREQ(caps->description, "Null device");
    EXPECT_EQ(caps->textureFormats[1], FMT_A8R8G8B8);
    // Formats have fixed slots. A missing one leaves 0 in its place and the next does not move up,
    // so an index always means the same format.
    EXPECT_EQ(caps->textureFormats[0], 0u); // R8G8B8 is not in the script
    EXPECT_EQ(Device::GetVideoMemory(), 64u << 20);

    // The probe: a hidden window of its own class, a 640 x 480 16-bit device.
    int window = gfx->Find("RegisterClass ZQGL PC Caps Retrieval");
    ASSERT_GE(window, 0);
    // The search starts at the class registration, and the clean-up searches below start at this
    // hit, so the log has to show register, create, then release, destroy and unregister.
    int created = FindPrefix("CreateDevice window=1 flags=0x80 size=640x480 format=23", window);
    ASSERT_GT(created, window);
    EXPECT_GE(gfx->Find("Release device", created), 0);
    EXPECT_GE(gfx->Find("DestroyWindow 1", created), 0);
    EXPECT_GE(gfx->Find("UnregisterClass ZQGL PC Caps Retrieval", created), 0);
    // The probe must not stay behind as current device or as an entry in the list.
    EXPECT_EQ(ZQGL::GetCurrentDevice(), nullptr);
    EXPECT_EQ(record->contexts, nullptr);
    // The probe does not decide the hardware flags.
    EXPECT_FALSE(Device::HasHardwareTnL());
}

TEST_F(ZqglTest, WindowedStartUpProbesTheWindowedRecord) {
    // Has to come before InitDevice: the flag picks which of the two capability records the probe
    // fills. The other one stays invalid.
    record->SetWindowed(true);
    ASSERT_TRUE(ZQGL::InitDevice());
    EXPECT_EQ(ZQGL::D3DCAPS_Current(), ZQGL::D3DCAPS_Record(true));
    EXPECT_EQ(ZQGL::D3DCAPS_Record(false)->valid, 0u);
    EXPECT_GE(FindPrefix("CreateDevice window=1 flags=0x80 size=640x480 format=22"), 0);
}

TEST_F(ZqglTest, StartUpFailsWithoutADevice) {
    // Two failures are needed, since creation is tried a second time with software vertex
    // processing. After only one, the retry would succeed.
    gfx->script.createResults = {ERR_NOTAVAILABLE, ERR_NOTAVAILABLE};
    EXPECT_FALSE(ZQGL::InitDevice());
    EXPECT_EQ(ZQGL::D3DCAPS_Current(), nullptr);
    EXPECT_EQ(record->contexts, nullptr); // the probe is gone
    EXPECT_GE(gfx->Find("DestroyWindow 1"), 0);
}

// A plain TEST, so the fixture that sets up a record does not run, and InitDevice has to report
// failure instead of using a null record.
TEST(ZqglStartUp, FailsWithoutADeviceRecord) {
    ZQGL::ResetDeviceModule();
    EXPECT_FALSE(ZQGL::InitDevice());
}

// Global because the hooks are plain functions with no argument to carry state. The test zeroes it
// before installing them.
struct HookCounts {
    int allocs = 0, frees = 0, windowNames = 0;
    size_t freedBytes = 0;
} gHooks;

void* CountingAlloc(std::size_t size, const char* tag) noexcept {
    ++gHooks.allocs;
    // The tag may be null, and strcmp must not be handed a null pointer.
    if (tag && std::strcmp(tag, "Window Name") == 0)
        ++gHooks.windowNames;
    return std::malloc(size);
}
void CountingFree(void* memory, std::size_t size) {
    ++gHooks.frees;
    gHooks.freedBytes += size;
    std::free(memory);
}

TEST_F(ZqglTest, EveryContextAllocationGoesThroughTheHooks) {
    gHooks = {};
    // Installed before InitDevice and removed only after ShutdownDevice, so each block is taken
    // and given back through the same pair. Changing hooks while blocks are live would upset the
    // count.
    ZQGL::SetAllocFunction(CountingAlloc);
    ZQGL::SetFreeFunction(CountingFree);
    ASSERT_TRUE(ZQGL::InitDevice());
    Device* device = record->CreateDevice();
    // Neither context is deleted by the test. Equal counts of allocations and frees therefore show
    // that ShutdownDevice frees what is still in the list.
    record->CreateTextureRenderContext();
    ZQGL::ShutdownDevice();
    EXPECT_EQ(gHooks.allocs, gHooks.frees);
    EXPECT_EQ(gHooks.windowNames, 2); // the probe's and the device's
    EXPECT_EQ(record->contexts, nullptr);
    (void)device;
    ZQGL::SetAllocFunction(nullptr);
    ZQGL::SetFreeFunction(nullptr);
}

TEST_F(ZqglTest, TargetSurfacesFollowTheirTexturesThroughAReset) {
    ZQGL::Device* device = Start();
    device->SetDisplaySize(64, 64);
    device->SetDepthBits(16);
    device->SetWindowMode(1);
    ASSERT_EQ(device->SetMode(), 1);
    ZQGL::TAR* keptTar = ZQGL::TAR::CreateRenderTarget(32, 24, 32);
    ZQGL::TAR* lostTar = ZQGL::TAR::CreateRenderTarget(32, 32, 32);
    // Same 32 x 24 size as the colour target it is paired with in context a.
    ZQGL::TAR* depthTar = ZQGL::TAR::CreateDepthTarget(device, 32, 24, 16);
    ASSERT_TRUE(keptTar && lostTar && depthTar);
    sys::GfxSurface* depthSurface = ZQGL::SurfaceOf(depthTar->GetShared()->depthSurface);
    ASSERT_NE(depthSurface, nullptr);

    ZQGL::TextureRenderContext* a = record->CreateTextureRenderContext();
    ZQGL::TextureRenderContext* b = record->CreateTextureRenderContext();
    a->SetTarget(keptTar, depthTar);
    b->SetTarget(lostTar, nullptr);
    float width = 0, height = 0;
    a->GetSize(&width, &height);
    EXPECT_EQ(width, 32.0f);
    EXPECT_EQ(height, 24.0f);
    EXPECT_EQ(a->depthSurface, depthSurface);

    // Empties the surface pointers in the contexts while the contexts stay tied to their TARs,
    // which is what lets the restore calls below fill them again.
    ZQGL::ReleaseTargetSurfaces();
    EXPECT_EQ(a->colourSurface, nullptr);
    EXPECT_EQ(a->depthSurface, nullptr);
    EXPECT_EQ(b->colourSurface, nullptr);
    // Without its texture, the second TAR has no surface to offer when the colour targets are
    // restored, so only context a gets one.
    ZQGL::ReleaseTextureHandle(lostTar->GetShared()->texture); // this one did not come back
    ZQGL::RestoreColourTargets();
    ZQGL::RestoreDepthTargets();
    ASSERT_NE(a->colourSurface, nullptr);
    // The very same surface as before: the depth TAR held on to it while the context had let go.
    EXPECT_EQ(a->depthSurface, depthSurface);
    EXPECT_EQ(b->colourSurface, nullptr);

    // b left the lists: it stays without a surface even once its texture is back.
    ZQGL::RestoreRenderTargets();
    // The texture exists again, so the null surface of b after another release and restore comes
    // from its having left the list and not from a missing texture.
    EXPECT_NE(lostTar->GetTexture(), nullptr);
    ZQGL::ReleaseTargetSurfaces();
    ZQGL::RestoreColourTargets();
    EXPECT_NE(a->colourSurface, nullptr);
    EXPECT_EQ(b->colourSurface, nullptr);

    // Contexts go before the TARs whose surfaces they hold.
    record->DeleteTextureRenderContext(a);
    record->DeleteTextureRenderContext(b);
    delete keptTar;
    delete lostTar;
    delete depthTar;
}

TEST(ZqglScaleOffset, FillsScaleAndOffsetRows) {
    // The scale goes on the diagonal and the last row holds offset minus scale: 5 - 2 = 3, 7 - 3 =
    // 4, 9 - 4 = 5. The fourth element of that row is 1.
    ZQGL::SetScaleOffsetMatrix(CFVector4(2, 3, 4, 1), CFVector4(5, 7, 9, 1));
    const CFMatrix4& m = ZQGL::GetScaleOffsetMatrix();
    const float expected[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {3, 4, 5, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], expected[r][c]) << r << "," << c;
}

} // namespace

namespace {

TEST_F(ZqglTest, StartUpPublishesTheRenderMethodConstants) {
    ASSERT_TRUE(ZQGL::InitDevice());
    struct Expected {
        const char* name;
        float values[4];
    } expected[] = {
        {"&ZQGL::RenderMethodConstants::gReflectionConstants", {1, -1, 1, 1}},
        {"&ZQGL::RenderMethodConstants::gSkinningConstants", {1, 2, 3, 4}},
        {"&ZQGL::RenderMethodConstants::gZeroOneTwoThree", {0, 1, 2, 3}},
        {"&ZQGL::RenderMethodConstants::gShadowColour", {1, 0.01f, 0.01f, 0.01f}},
        {"&ZQGL::RenderMethodConstants::gShadowProjectionMatrix", {1, 0, 0, 0}},
        {"&ZQGL::RenderMethodConstants::gEnvMapConstants", {1, 0.25f, 0.5f, 0.75f}},
        {"&ZQGL::RenderMethodConstants::gScreenInfo", {0, 0, 0, 0}},
        {"&ZQGL::RenderMethodConstants::gFogParameters", {0, 0, 0, 0}},
    };
    // The pool yields a 32-bit arena address, which ARENA_toptr turns into a pointer. The name
    // must be found first, or the address means nothing. Only the first four floats are compared,
    // so the matrix entry stands for its first row.
    for (const Expected& e : expected) {
        bool found = false;
        Addr32 at = ZQGL::GetSymbolPool().Find(e.name, found);
        ASSERT_TRUE(found) << e.name;
        const float* v = static_cast<const float*>(ARENA_toptr(at));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(v[i], e.values[i]) << e.name << " " << i;
    }
    bool found = false;
    const float* matrix = static_cast<const float*>(ARENA_toptr(ZQGL::GetSymbolPool().Find(
        "&ZQGL::RenderMethodConstants::gShadowProjectionMatrix", found)));
    // In a 4 x 4 matrix stored as 16 floats, the indices divisible by 5 (0, 5, 10 and 15) are the
    // diagonal, so this is an identity matrix.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    // Shutdown withdraws the names as well: the lookup fails and the pool is empty, so no name is
    // left leading to old storage.
    ZQGL::ShutdownDevice();
    ZQGL::GetSymbolPool().Find("&ZQGL::RenderMethodConstants::gShadowColour", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(ZQGL::GetSymbolPool().Count(), 0u);
}

} // namespace
