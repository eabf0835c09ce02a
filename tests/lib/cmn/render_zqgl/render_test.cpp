/*
 * Checks the life of the device behind CRender, from start-up and mode changes through loss and
 * restore to shutdown. Init comes first and makes the device record; InitMode then creates the
 * device and links the render methods from a file on disk. The null graphics system plays back
 * scripted results and logs the calls it receives, which is how failures are staged and counted.
 * Tests that start the layer more than once shut it down and install a new system before the next
 * Init.
 */
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/zqgl/device.h"
#include "lib/zqgl/device_caps.h"
#include "lib/zqgl/device_record.h"
#include "render_layer_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace sys::gfx;

TEST_F(RenderLayerTest, OpensOneDeviceOnTheShellsWindowAndLinksTheRenderMethods) {
    // Writes the object that the first InitMode links. The next test shows that mode failing when
    // the file is absent.
    WriteRenderMethods();
    ASSERT_TRUE(CRender::Init(false));
    ZQGL::DeviceRecord* record = CRender::GetDevice();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsWindowed()) << "flag false marks the record windowed";
    EXPECT_EQ(record->GetVertexBufferSlots(), 10000u);
    EXPECT_TRUE(CRender::Init(false)) << "a second start changes nothing";
    EXPECT_EQ(CRender::GetDevice(), record);
    // Cleared after Init, so the counts below cover InitMode alone.
    gfx->log.clear();

    ASSERT_TRUE(CRender::InitMode(800, 600, kShellWindow, false, 0));
    EXPECT_EQ(CountPrefix("CreateWindow"), 0) << "no second window";
    EXPECT_EQ(CountPrefix("CreateDevice window=7 "), 1);
    // Read with the line above: one creation is for window 7, and there is only one in total.
    EXPECT_EQ(CountPrefix("CreateDevice"), 1);
    ASSERT_NE(CRender::GetContext(), nullptr);
    EXPECT_EQ(CRender::GetContext()->windowMode, 3u) << "the shell's window, windowed";
    EXPECT_NE(CRender::GetRenderMethods(), nullptr);
    EXPECT_EQ(CRender::GetScreenWidth(), 800.0f);
    EXPECT_EQ(CRender::GetScreenHeightInt(), 600);
    EXPECT_EQ(CRender::GetTargetFrameRate(), -1);

    // A later mode only resets the device.
    gfx->log.clear();
    // Set to 60 so that the -1 read after the mode change shows InitMode resetting it.
    CRender::SetTargetFrameRate(60);
    DynamicLoader* methods = CRender::GetRenderMethods();
    EXPECT_TRUE(CRender::InitMode(1024, 768, kShellWindow, true, 0));
    EXPECT_EQ(CountPrefix("CreateDevice"), 0);
    EXPECT_EQ(CountPrefix("Reset"), 1);
    EXPECT_EQ(CRender::GetContext()->windowMode, 2u) << "the flag asks for full screen";
    // The same pointer as before the change: the methods are linked for the first mode and kept
    // through a device reset.
    EXPECT_EQ(CRender::GetRenderMethods(), methods);
    EXPECT_EQ(CRender::GetTargetFrameRate(), -1);
}

TEST_F(RenderLayerTest, AMissingOrRefusedRenderMethodObjectFailsTheFirstModeNamingIt) {
    ASSERT_TRUE(CRender::Init(false));
    EXPECT_FALSE(CRender::InitMode(800, 600, kShellWindow, false, 0));
    EXPECT_NE(Printed().find("gamedata/zqglrm.o"), std::string::npos) << Printed();
    EXPECT_NE(CRender::GetGfxDevice(), nullptr) << "the device itself was made";
    CRender::Shutdown();

    // Eight bytes with the ELF signature but no complete header. The file can be found and opened,
    // so this reaches the refusal of bad contents, where the first half reached a missing file.
    WriteFile("gamedata/zqglrm.o", {0x7F, 'E', 'L', 'F', 1, 1, 1, 0});
    ClearPrinted();
    gfx = new sys::NullGfxSystem;
    CRender::InstallSystem(gfx);
    ASSERT_TRUE(CRender::Init(false));
    EXPECT_FALSE(CRender::InitMode(800, 600, kShellWindow, false, 0));
    EXPECT_EQ(CRender::GetRenderMethods(), nullptr);
    EXPECT_NE(Printed().find("gamedata/zqglrm.o"), std::string::npos) << Printed();
}

TEST_F(RenderLayerTest, BufferFormatsDegradeDepthFirstAndColourLast) {
    struct Case {
        int failedAttempts;
        bool ok;
        int first, colour, depth;
        float depthMax;
    };
    // Each row is the state after that many failed attempts. With two failures the third attempt
    // runs at 16, 32, 16; after the fourth fails there is nothing lower to try, InitMode returns
    // false and the last formats tried stay readable. The 32-bit maximum is written as 4294967296
    // because a float can't hold 4294967295.
    const Case cases[] = {
        {0, true, 32, 32, 32, 4294967296.0f}, {1, true, 32, 32, 16, 65535.0f},
        {2, true, 16, 32, 16, 65535.0f},      {3, true, 16, 16, 16, 65535.0f},
        {4, false, 16, 16, 16, 65535.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedAttempts);
        WriteRenderMethods();
        gfx = new sys::NullGfxSystem;
        CRender::InstallSystem(gfx);
        ASSERT_TRUE(CRender::Init(false));
        // An attempt tries mixed and then software vertex processing.
        for (int i = 0; i < 2 * c.failedAttempts; ++i)
            gfx->script.createResults.push_back(ERR_NOTAVAILABLE);
        EXPECT_EQ(CRender::InitMode(800, 600, kShellWindow, false, 0), c.ok);
        int first = 0, colour = 0, depth = 0;
        CRender::GetBitDepths(&first, &colour, &depth);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(CRender::GetDepthBufferMax(), c.depthMax);
        CRender::Shutdown();
    }
}

TEST_F(RenderLayerTest, LargeModesNeedMoreThan40MegabytesAndTheColourDepth) {
    gfx->script.modes.push_back({1600, 1200, 60, FMT_X8R8G8B8});
    gfx->script.modes.push_back({1280, 1024, 60, FMT_X8R8G8B8});
    gfx->script.modes.push_back({1152, 864, 60, FMT_R5G6B5});
    gfx->script.videoMemory = 0x2800000; // exactly 40 MB
    EXPECT_FALSE(CRender::IsDisplayModeSupported(800, 600)) << "nothing before Init";
    ASSERT_TRUE(CRender::Init(false));
    // The limit is exclusive: exactly 40 MB is refused for 1600 x 1200, and the second half of the
    // test passes with one byte more.
    EXPECT_FALSE(CRender::IsDisplayModeSupported(1600, 1200));
    EXPECT_TRUE(CRender::IsDisplayModeSupported(1280, 1024)) << "no memory check";
    EXPECT_TRUE(CRender::IsDisplayModeSupported(800, 600));
    // The size is in the list, but only with a 16-bit format, and before any mode is set the layer
    // asks for 32-bit colour.
    EXPECT_FALSE(CRender::IsDisplayModeSupported(1152, 864)) << "listed at 16 bits only";
    EXPECT_FALSE(CRender::IsDisplayModeSupported(1400, 1050)) << "not listed";
    CRender::Shutdown();

    gfx = new sys::NullGfxSystem;
    gfx->script.modes.push_back({1600, 1200, 60, FMT_X8R8G8B8});
    gfx->script.videoMemory = 0x2800001;
    CRender::InstallSystem(gfx);
    ASSERT_TRUE(CRender::Init(false));
    EXPECT_TRUE(CRender::IsDisplayModeSupported(1600, 1200));
}

TEST_F(RenderLayerTest, CapabilitiesReadTheWorkaroundBits) {
    EXPECT_FALSE(CRender::QueryCapability(0)) << "no record before Init";
    ASSERT_TRUE(CRender::Init(false));
    // This is the live record that QueryCapability reads, so edits through the pointer change the
    // next answer.
    ZQGL::DeviceCaps* caps = ZQGL::Device::GetCaps();
    ASSERT_NE(caps, nullptr);
    caps->workarounds = 0;
    for (int type : {0, 1, 4, 5, 6, 7, 8})
        EXPECT_TRUE(CRender::QueryCapability(type)) << type;
    for (int type : {2, 3, 10, -1})
        EXPECT_FALSE(CRender::QueryCapability(type)) << type;
    // Setting the low seven bits turns types 1 and 4 to 7 off but 2 and 3 on: for some types a bit
    // removes an ability, for others it grants one. Type 0 is true either way.
    caps->workarounds = 0x7F;
    for (int type : {1, 4, 5, 6, 7})
        EXPECT_FALSE(CRender::QueryCapability(type)) << type;
    for (int type : {0, 2, 3})
        EXPECT_TRUE(CRender::QueryCapability(type)) << type;
    caps->modeCount = 0;
    // Type 8 depends on the mode list and not on the bits; an empty list makes it false.
    EXPECT_FALSE(CRender::QueryCapability(8));
}

// Kept outside the test so that the hook, a lambda without captures, can count in it.
int gResetFailures = 0;

TEST_F(RenderLayerTest, LossAndRestoreMoveTheRestoreCountByOneAndDrawingResumes) {
    Open();
    const std::uint8_t before = CRender::GetRestoreCount();
    gfx->script.presentResults.push_back(ERR_DEVICELOST);
    // The wait polls these in order: lost twice, then ready to be reset. Only the third answer
    // lets the restore go ahead inside EndFrame.
    gfx->script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICELOST, ERR_DEVICENOTRESET};
    CRender::BeginFrame(true);
    CRender::EndFrame(true); // the present finds the device lost and waits
    // The count is one byte and may wrap. Casting the difference back keeps the check right: from
    // 255 to 0 it is still 1.
    EXPECT_EQ(std::uint8_t(CRender::GetRestoreCount() - before), 1);
    EXPECT_TRUE(CRender::CanRender());

    // Waiting alone stops drawing until the device is back.
    CRender::OnDeviceLostWait();
    EXPECT_FALSE(CRender::CanRender());
    CRender::BeginFrame(true);
    // Cleared after BeginFrame so that only the rectangle could add a draw line. A draw while the
    // device is lost is dropped silently.
    gfx->log.clear();
    CRender::DrawRect(0, 0, 10, 10, 0, kRenderWhite, nullptr);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 0);
    CRender::OnDeviceRestored();
    CRender::DrawRect(0, 0, 10, 10, 0, kRenderWhite, nullptr);
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 1);
    CRender::EndFrame(true);

    // A reset that fails runs the installed hook.
    gResetFailures = 0;
    CRender::SetResetFailedHook([] { ++gResetFailures; });
    gfx->script.presentResults.push_back(ERR_DEVICELOST);
    gfx->script.cooperativeLevels = {ERR_DEVICENOTRESET, ERR_DEVICENOTRESET};
    // Both queued resets fail, yet the hook must run only once for the whole loss.
    gfx->script.resetResults = {ERR_NOTAVAILABLE, ERR_NOTAVAILABLE};
    CRender::BeginFrame(true);
    CRender::EndFrame(true);
    EXPECT_EQ(gResetFailures, 1);
    // The hook would stay installed after this test, so it is taken out here.
    CRender::SetResetFailedHook(nullptr);
}

TEST_F(RenderLayerTest, TheLayerAllocatesThroughTheInstalledAllocator) {
    // Forwards the real work to a default allocator and records each request. tags, pools and
    // blocks grow together, so one index describes one allocation.
    class Counting final : public IRenderAllocator {
    public:
        void* Alloc(const char* tag, std::size_t size, std::int32_t pool) noexcept override {
            // Building a std::string from a null pointer is undefined, so a missing tag is stored
            // as an empty one.
            tags.emplace_back(tag != nullptr ? tag : "");
            pools.push_back(pool);
            blocks.push_back(inner.Alloc(tag, size, pool));
            return blocks.back();
        }
        void Free(void* block) override {
            freed.push_back(block);
            inner.Free(block);
        }
        void Print(const char*) override {}
        void Assert(const char*, bool) override {}
        std::uint32_t GetPoolFlags() override { return 0; }
        std::int64_t GetTotalBytes() override { return inner.GetTotalBytes(); }
        std::int32_t GetBlockCount() override { return inner.GetBlockCount(); }
        std::int32_t PushPool(std::uint32_t pool) override { return inner.PushPool(pool); }
        void PopPool() override { inner.PopPool(); }
        std::uint32_t GetCurrentPool() override { return inner.GetCurrentPool(); }
        CRenderDefaultAllocator inner;
        std::vector<std::string> tags;
        std::vector<std::int32_t> pools;
        std::vector<void*> blocks, freed;
    } counting;
    // Installed before Init because the device record is the first block requested and must be
    // seen.
    RENDER_InstallAllocator(&counting);
    ASSERT_TRUE(CRender::Init(false));
    ASSERT_FALSE(counting.tags.empty());
    EXPECT_EQ(counting.tags[0], "Zqgl Device");
    EXPECT_EQ(counting.pools[0], 3 | 0x400);
    EXPECT_GT(counting.tags.size(), 1u) << "the library's hooks allocate through it too";
    CRender::Shutdown();
    // The library's own blocks go back through its free hook; the layer's
    // own (the fast-model pool's) and the record through Free.
    std::vector<void*> expected;
    for (std::size_t i = 0; i < counting.tags.size(); ++i)
        if (counting.tags[i] == "RenderObjFastModelPool")
            expected.push_back(counting.blocks[i]);
    EXPECT_EQ(expected.size(), 2u);
    expected.push_back(counting.blocks[0]);
    // Vector equality checks order and count as well: two pool blocks in the order they were
    // allocated, then the record, which was allocated first and is freed last. A library block
    // passing through Free would break it.
    EXPECT_EQ(counting.freed, expected) << "the pool, then the record";
    // counting is a local object, so it must be uninstalled before the test returns.
    RENDER_InstallAllocator(nullptr);
}

} // namespace
