/*
 * Drives the null graphics system and its window host through their interfaces, judging them by
 * return codes, by the bytes behind a lock and by the text log that Find searches. The fixture
 * gives each device test a fresh system, window and device, while the plain tests near the end
 * build a system of their own. Tests steer the answers through system.script, and through keepLog,
 * which decides whether textures and buffers keep what is written to them. Order matters
 * throughout: a reference must be given back before a reset can succeed or a release line can
 * appear.
 */
#include "sys/gfx_null.h"

#include "gfx_state_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

using namespace sys;
using namespace sys::gfx;

namespace {

// TearDown runs before the members are destroyed, so the device is released while system is still
// alive.
struct NullDeviceTest : ::testing::Test {
    NullGfxSystem system;
    WindowId window = 0;
    // Kept as a member because tests pass it to Reset again, one of them with a changed size.
    GfxPresentParameters pp{};
    GfxDevice* device = nullptr;

    void SetUp() override {
        // The class has to be registered first: Create answers 0 for a class it does not know.
        ASSERT_TRUE(system.Windows().RegisterClass("test"));
        window = system.Windows().Create("test", "test", WindowKind::Overlapped, 0, 0, 640, 480);
        ASSERT_NE(window, 0u);
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = FMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = FMT_D24S8;
        ASSERT_EQ(system.CreateDevice(0, DEVTYPE_HAL, window, CREATE_MIXED_VERTEXPROCESSING, &pp,
                                      &device),
                  OK);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when device may still be
        // null.
        if (device)
            device->Release();
    }
};

TEST_F(NullDeviceTest, ResetRefusesWhileTheBackBufferIsHeld) {
    GfxSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &back), OK);
    // The reference in back is still out, and that alone makes this reset fail; the same call goes
    // through below once it is returned.
    EXPECT_EQ(device->Reset(&pp), ERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(system.Find("Release backbuffer"), -1); // the device still holds its own

    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    ASSERT_EQ(device->Reset(&pp), OK);
    // Find gives -1 when no log line matches, so zero or more proves that the reset dropped the
    // old surface.
    int released = system.Find("Release backbuffer");
    EXPECT_GE(released, 0);
    // Fetched anew because the reset replaced the surface; the old pointer must not be used again.
    ASSERT_EQ(device->GetBackBuffer(0, &back), OK);
    GfxSurfaceDesc desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 800u);
    EXPECT_EQ(desc.Height, 600u);
    back->Release();
}

TEST_F(NullDeviceTest, KeepsTheSharedDeviceStateAndLogsTheSetters) {
    ExpectDeviceKeepsState(device, window);
    // The log writes decimal numbers: 4660 is the 0x1234 that the shared check stored in the last
    // render state, RS_COUNT - 1.
    EXPECT_GE(system.Find("SetRenderState 171 4660"), 0);
    EXPECT_GE(system.Find("SetTextureStageState 7 28 7"), 0);
    EXPECT_GE(system.Find("LightEnable 3 1"), 0);
}

TEST_F(NullDeviceTest, ScriptedAnswersComeInOrderThenDefault) {
    // Each list feeds its own call, one answer at a time, so the Present calls do not use up a
    // cooperative level. Once a list is empty the answer is OK.
    system.script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICENOTRESET};
    system.script.presentResults = {ERR_DEVICELOST};
    EXPECT_EQ(device->Present(), ERR_DEVICELOST);
    EXPECT_EQ(device->Present(), OK);
    EXPECT_EQ(device->TestCooperativeLevel(), ERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), OK);

    system.script.resetResults = {ERR_DEVICELOST};
    EXPECT_EQ(device->Reset(&pp), ERR_DEVICELOST);
    EXPECT_EQ(system.Find("Release backbuffer"), -1); // a failed reset keeps the surfaces
}

TEST_F(NullDeviceTest, LocksStayInsideTheirResource) {
    GfxVertexBuffer* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, USAGE_WRITEONLY, 66, POOL_DEFAULT, &vb), OK);
    uint8_t* data = nullptr;
    // 60 + 8 = 68 runs past the 64 bytes of the buffer.
    EXPECT_EQ(vb->Lock(60, 8, &data, 0), ERR_INVALIDCALL);
    // In 32 bits the sum comes to 0x10, which a plain offset + size <= 64 test would let through.
    EXPECT_EQ(vb->Lock(0xFFFFFFF0u, 0x20, &data, 0), ERR_INVALIDCALL); // wraps
    // 56 + 8 = 64 ends exactly at the buffer's end, the last range of this size that fits.
    ASSERT_EQ(vb->Lock(56, 8, &data, 0), OK);
    EXPECT_EQ(vb->Lock(0, 8, &data, 0), ERR_INVALIDCALL); // already locked
    EXPECT_EQ(vb->Unlock(), OK);
    vb->Release();
    EXPECT_GE(system.Find("Release vb#1"), 0);

    GfxTexture* tex = nullptr;
    // A level count of 0 asks for the full chain down to 1x1.
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    EXPECT_EQ(tex->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    GfxLockedRect locked{};
    // Right edge 9 is one pixel beyond the width of 8.
    GfxRect outside{0, 0, 9, 4};
    EXPECT_EQ(tex->LockRect(0, &locked, &outside, 0), ERR_INVALIDCALL);
    ASSERT_EQ(tex->LockRect(0, &locked, nullptr, 0), OK);
    EXPECT_EQ(locked.Pitch, 32);
    tex->UnlockRect(0);
    // The four levels are numbered 0 to 3, so 4 is the first one outside.
    EXPECT_EQ(tex->LockRect(4, &locked, nullptr, 0), ERR_INVALIDCALL);
    tex->Release();
}

// A system that keeps no log keeps no texture contents (nobody can read them),
// but every lock still hands out the whole level, inside its rectangle; a
// texture larger than the shared memory gets its own. A logging system keeps
// what was written, and the back buffer (read by a screenshot) starts black.
TEST_F(NullDeviceTest, TexturesWithoutALogStillLockWholeLevels) {
    system.keepLog = false;
    // At 4 bytes a pixel the top levels take 128 KiB, 16 MiB and 32 MiB.
    for (auto [w, h] : {std::pair{256u, 128u}, {2048u, 2048u}, {4096u, 2048u}}) {
        GfxTexture* tex = nullptr;
        ASSERT_EQ(device->CreateTexture(w, h, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
        for (uint32_t level = 0; level < 2; ++level) {
            GfxLockedRect locked{};
            ASSERT_EQ(tex->LockRect(level, &locked, nullptr, 0), OK);
            EXPECT_EQ(uint32_t(locked.Pitch), (w >> level) * 4);
            // Fills the level to its last byte, so a block handed out too small would be overrun
            // here.
            std::memset(locked.pBits, 0x5A, size_t(locked.Pitch) * (h >> level));
            ASSERT_EQ(tex->UnlockRect(level), OK);
        }
        // Right and bottom are exclusive: for 256x128 this is {254, 127, 256, 128}, two pixels of
        // the last row, or 8 bytes.
        GfxRect corner{int32_t(w) - 2, int32_t(h) - 1, int32_t(w), int32_t(h)};
        GfxLockedRect locked{};
        ASSERT_EQ(tex->LockRect(0, &locked, &corner, 0), OK);
        std::memset(locked.pBits, 0xA5, 8); // the last two pixels
        tex->UnlockRect(0);
        tex->Release();
    }

    system.keepLog = true;
    GfxTexture* kept = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &kept), OK);
    GfxLockedRect locked{};
    ASSERT_EQ(kept->LockRect(0, &locked, nullptr, 0), OK);
    // Byte 63 is the last of 4 * 4 * 4 = 64, so the whole level has to be there.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[63], 0);
    static_cast<uint8_t*>(locked.pBits)[63] = 9;
    kept->UnlockRect(0);
    ASSERT_EQ(kept->LockRect(0, &locked, nullptr, 0), OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[63], 9);
    kept->UnlockRect(0);
    kept->Release();

    system.keepLog = false;
    GfxSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, &back), OK);
    ASSERT_EQ(back->LockRect(&locked, nullptr, LOCK_READONLY), OK);
    const auto* pixels = static_cast<const uint8_t*>(locked.pBits);
    // Reads the rows as one block, which relies on a pitch of 640 * 4 with no padding.
    EXPECT_TRUE(std::all_of(pixels, pixels + 640 * 480 * 4, [](uint8_t b) { return b == 0; }));
    back->UnlockRect();
    back->Release();
}

// Vertex and index buffers as texture levels: without a log every lock hands
// out the whole range asked (one larger than the shared memory gets its own)
// and the bounds still hold; with a log a buffer starts zeroed and keeps what
// was written.
TEST_F(NullDeviceTest, BuffersWithoutALogStillLockTheirWholeLength) {
    system.keepLog = false;
    // The second length is 16 bytes more than a 2048x2048 level at 4 bytes a pixel.
    for (uint32_t length : {64u, 2048u * 2048u * 4u + 16u}) {
        GfxVertexBuffer* vb = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(length, 0, 0, POOL_DEFAULT, &vb), OK);
        EXPECT_EQ(vb->Length(), length);
        uint8_t* data = nullptr;
        // 8 + (length - 7) = length + 1, a single byte too far.
        EXPECT_EQ(vb->Lock(8, length - 7, &data, 0), ERR_INVALIDCALL);
        ASSERT_EQ(vb->Lock(0, length, &data, 0), OK);
        std::memset(data, 0x5A, length);
        EXPECT_EQ(vb->Lock(0, 4, &data, 0), ERR_INVALIDCALL) << "locked twice";
        ASSERT_EQ(vb->Unlock(), OK);
        ASSERT_EQ(vb->Lock(length - 4, 4, &data, 0), OK);
        std::memset(data, 0xA5, 4);
        vb->Unlock();
        vb->Release();
    }
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(32, 0, FMT_INDEX16, POOL_DEFAULT, &ib), OK);
    uint8_t* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 32, &data, 0), OK);
    std::memset(data, 1, 32);
    ib->Unlock();
    ib->Release();

    system.keepLog = true;
    GfxVertexBuffer* kept = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(16, 0, 0, POOL_DEFAULT, &kept), OK);
    ASSERT_EQ(kept->Lock(0, 16, &data, 0), OK);
    EXPECT_TRUE(std::all_of(data, data + 16, [](uint8_t b) { return b == 0; }));
    data[15] = 9;
    kept->Unlock();
    ASSERT_EQ(kept->Lock(12, 4, &data, 0), OK);
    // The lock began at byte 12, so data[3] is the byte 15 written above.
    EXPECT_EQ(data[3], 9);
    kept->Unlock();
    kept->Release();
}

TEST(NullGfxSystem, FormatAnswersFollowTheScript) {
    NullGfxSystem system;
    system.script.fullScreenPairs = {{FMT_R5G6B5, FMT_R5G6B5}};
    system.script.depthFormats = {FMT_D16};
    // D16 stands in both lists: a depth format can be supported and still be refused by
    // CheckDepthStencilMatch.
    system.script.depthMismatch = {FMT_D16};
    EXPECT_EQ(system.CheckDeviceType(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, false), OK);
    // Only the sign is checked, since a negative code means failure.
    EXPECT_LT(system.CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, false), 0);
    // Windowed checks go by the desktop format.
    EXPECT_EQ(system.CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, true), OK);
    EXPECT_EQ(system.CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, USAGE_DEPTHSTENCIL,
                                       RTYPE_SURFACE, FMT_D16),
              OK);
    EXPECT_LT(system.CheckDeviceFormat(0, DEVTYPE_HAL, FMT_R5G6B5, USAGE_DEPTHSTENCIL,
                                       RTYPE_SURFACE, FMT_D32),
              0);
    EXPECT_LT(system.CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, FMT_D16), 0);

    GfxPresentParameters pp{};
    GfxDevice* device = nullptr;
    EXPECT_EQ(system.CreateDevice(0, DEVTYPE_HAL, 0, 0, &pp, &device), ERR_INVALIDCALL);
    // A refused creation leaves the caller's pointer null.
    EXPECT_EQ(device, nullptr);
}

TEST(NullWindowHost, ClassesWindowsAndClose) {
    NullGfxSystem system;
    WindowHost& w = system.Windows();
    EXPECT_EQ(w.Create("nope", "t", WindowKind::Hidden, 0, 0, 1, 1), 0u);
    // Makes just the next registration fail. The failed try must not leave the name taken, or the
    // second one would be refused as a duplicate.
    system.script.classRegisterFailures = 1;
    EXPECT_FALSE(w.RegisterClass("a"));
    EXPECT_TRUE(w.RegisterClass("a"));
    EXPECT_FALSE(w.RegisterClass("a")); // already registered
    WindowId id = w.Create("a", "t", WindowKind::Hidden, 0, 0, 100, 100);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(w.IsWindow(id));
    w.PostClose(id);
    EXPECT_TRUE(w.CloseRequested(id));
    w.Destroy(id);
    EXPECT_FALSE(w.IsWindow(id));
    // Destroying the window also drops its pending close request.
    EXPECT_FALSE(w.CloseRequested(id));
    // PumpOne takes one message per call and returns false once none is left.
    system.script.pendingMessages = 2;
    EXPECT_TRUE(w.PumpOne());
    EXPECT_TRUE(w.PumpOne());
    EXPECT_FALSE(w.PumpOne());
}

} // namespace
