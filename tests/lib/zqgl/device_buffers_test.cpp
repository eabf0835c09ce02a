/*
 * Runs the buffer, shader and state-cache code against a scripted null device and judges it by the
 * text log of device calls, by bytes read back and by the public fields of the objects. A test
 * sets its script or record values, calls ModeSet to bring the device up with an empty log, then
 * makes objects and drives frames. Losing the device is scripted too, so the order of releases,
 * reset and re-creation can be read from log positions. Objects are released by hand except where
 * the device's own shutdown is being tested.
 */
#include "lib/zqgl/device_buffers.h"

#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/texture_stage_cache.h"
#include "null_device_fixture.h"

#include <cstring>
#include <vector>

using namespace sys::gfx;

namespace {

// Holds a windowed 640 x 480 device that has no mode yet, so a test can still change slots or caps
// before calling ModeSet.
class BufferTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;

    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetWindowMode(1);
    }
    // Clearing the log after the mode is set means later counts and searches see only the calls
    // the test itself causes. Anything the mode set reads, such as slot counts or scripted caps,
    // has to be in place before this runs.
    void ModeSet() {
        ASSERT_EQ(device->SetMode(), 1);
        gfx->log.clear();
    }
    // Reads bytes back from a device buffer.
    template <class Buffer>
    std::vector<uint8_t> Contents(Buffer* b, uint32_t offset, uint32_t bytes) {
        // The bytes are copied out before Unlock, because the pointer is good only while the lock
        // is held. A failed lock is reported with EXPECT, as the fatal ASSERT form cannot be used
        // in a function that returns a value.
        uint8_t* p = nullptr;
        EXPECT_EQ(b->Lock(offset, bytes, &p, LOCK_READONLY), OK);
        std::vector<uint8_t> out(p, p + bytes);
        b->Unlock();
        return out;
    }
    // Loses the device at the next present and lets it be reset.
    void LoseAndReset() {
        gfx->script.presentResults = {ERR_DEVICELOST};
        // In Direct3D the first answer means the device cannot be reset yet and the second that it
        // now can, so recovery has to ask more than once.
        gfx->script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICENOTRESET};
        // One begin and end pair carries the present, the loss and the recovery: callers look for
        // the reset in the log straight after this.
        device->BeginFrame();
        device->EndFrame();
    }
};

TEST_F(BufferTest, SlotsComeFromTheRecordAndASecondInitKeepsThem) {
    record->SetVertexBufferSlots(2);
    record->SetIndexBufferSlots(1);
    // The slot counts are set first because the mode set initialises the manager. Had the later
    // Init(10, 10) taken effect, the third buffer would get slot 2 instead of -1.
    ModeSet();
    ZQGL::BufferManager::Init(10, 10); // ignored
    std::vector<uint8_t> data(64, 7);
    ZQGL::VertexBuffer* a = ZQGL::CreateFilledVertexBuffer(64, 16, 0, 0, data.data(), 0);
    ZQGL::VertexBuffer* b = ZQGL::CreateFilledVertexBuffer(64, 16, 0, 0, data.data(), 0);
    ZQGL::VertexBuffer* c = ZQGL::CreateFilledVertexBuffer(64, 16, 0, 0, data.data(), 0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->slot, 0);
    EXPECT_EQ(b->slot, 1);
    EXPECT_EQ(c->slot, -1); // works, but is not rebuilt with the others
    // Three buffers are alive, but the one without a slot is not counted.
    EXPECT_EQ(ZQGL::BufferManager::VertexBufferCount(), 2u);
    EXPECT_EQ(Contents(c, 0, 64), data);

    // A freed slot is taken again from the start.
    ZQGL::ReleaseVertexBuffer(a, 0);
    ZQGL::VertexBuffer* d = ZQGL::CreateVertexBuffer(32, 16, 0, 0, 0, 0);
    EXPECT_EQ(d->slot, 0);
    ZQGL::ReleaseVertexBuffer(b, 0);
    ZQGL::ReleaseVertexBuffer(c, 0);
    ZQGL::ReleaseVertexBuffer(d, 0);
    EXPECT_EQ(ZQGL::BufferManager::VertexBufferCount(), 0u);
}

TEST_F(BufferTest, LossAndResetRebuildFromRetainedDataAndResetTheCaches) {
    ModeSet();
    std::vector<uint8_t> vertices(96);
    // The step of 3 gives 96 different byte values even after wrapping (95 * 3 = 285 is stored as
    // 29), so a shifted or partial refill cannot compare equal.
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = uint8_t(i * 3);
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    ZQGL::VertexBuffer* vb =
        ZQGL::CreateFilledVertexBuffer(96, 24, USAGE_WRITEONLY, 0, vertices.data(), 0);
    ZQGL::IndexBuffer* ib = ZQGL::CreateFilledIndexBuffer(12, indices.data(), USAGE_WRITEONLY, 0);
    ASSERT_TRUE(vb && ib);
    uint32_t vs[] = {0xFFFE0101, 0x0000FFFF};
    uint32_t decl[] = {0x20000000, 0xFFFFFFFF};
    ZQGL::VertexShader* shader = ZQGL::VertexShader::Create(decl, vs, 2);
    ASSERT_NE(shader->handle, 0u);
    // The handle is saved because the reset gives the same shader object a new one.
    uint32_t oldShader = shader->handle;

    // Caches hold their values before the loss.
    ZQGL::StateSetStreamSource(0, vb);
    ZQGL::GeoPrimState state;
    // The first Apply may send state and the second must send none. That shows the cache is
    // filled, without which the SetRenderState check after the reset would prove nothing.
    ASSERT_TRUE(state.Apply());
    gfx->log.clear();
    ASSERT_TRUE(state.Apply());
    EXPECT_EQ(CountPrefix("SetRenderState"), 0);

    LoseAndReset();
    int reset = FindPrefix("Reset size=640x480");
    // FindPrefix gives -1 when nothing matches, so this stops the test before the position is used
    // as a reference point.
    ASSERT_GE(reset, 0);
    // Default-pool buffers went before the reset and came back after it.
    EXPECT_LT(FindPrefix("Release vb#"), reset);
    EXPECT_LT(FindPrefix("Release ib#"), reset);
    EXPECT_LT(gfx->Find("DeleteVertexShader " + std::to_string(oldShader)), reset);
    // The search starts at the reset so that it cannot match a creation from before the loss. The
    // assert that follows also guards the use of the result as a log index.
    const int remade = FindPrefix("CreateVertexBuffer 96 usage=0x8", reset);
    ASSERT_GT(remade, reset);
    // Observed by name: a freed buffer's address may come back.
    const std::string name = gfx->log[remade].substr(gfx->log[remade].rfind(' ') + 1);
    EXPECT_GT(FindPrefix("CreateIndexBuffer 12 usage=0x8 format=101", reset), reset);
    ASSERT_NE(vb->deviceBuffer, nullptr);
    EXPECT_EQ(Contents(vb, 0, 96), vertices);
    std::vector<uint8_t> indexBytes(12);
    // The indices are copied into bytes because Contents compares raw memory: six 16-bit values
    // make the 12 bytes read back.
    std::memcpy(indexBytes.data(), indices.data(), 12);
    EXPECT_EQ(Contents(ib->deviceBuffer, 0, 12), indexBytes);
    EXPECT_NE(shader->handle, 0u);
    EXPECT_NE(shader->handle, oldShader);

    // The next state, stream and texture reach the device again.
    gfx->log.clear();
    // The same buffer object was set before the loss, so a cache that had kept its entry would see
    // no change and the call would not reach the device.
    ZQGL::StateSetStreamSource(0, vb);
    EXPECT_EQ(CountPrefix("SetStreamSource 0"), 1);
    ASSERT_TRUE(state.Apply());
    EXPECT_GT(CountPrefix("SetRenderState"), 0);

    shader->Release();
    ZQGL::ReleaseVertexBuffer(vb, 0);
    EXPECT_GE(gfx->Find("Release " + name), 0); // the buffer in use was the remade one
    ZQGL::DestroyIndexBuffer(ib);
    EXPECT_EQ(ib, nullptr);
}

TEST_F(BufferTest, FrameStartResetsTheStateCaches) {
    ModeSet();
    ZQGL::GeoPrimState state;
    ASSERT_TRUE(state.Apply());
    device->BeginFrame();
    device->EndFrame();
    // The log is emptied between the two frames, so the render states counted below can come only
    // from the second one.
    gfx->log.clear();
    device->BeginFrame();
    ASSERT_TRUE(state.Apply());
    EXPECT_GT(CountPrefix("SetRenderState"), 0);
    device->EndFrame();
}

TEST_F(BufferTest, SharedVertexBufferGivesUpItsDataThenDies) {
    ModeSet();
    std::vector<uint8_t> data(32, 1);
    ZQGL::VertexBuffer* vb = ZQGL::CreateFilledVertexBuffer(32, 16, 0, 0, data.data(), 1);
    ++vb->refCount; // a second render method holds it
    // A separate pointer is passed to the first release, so that one which wrongly nulled its
    // argument would no longer equal vb.
    ZQGL::VertexBuffer* first = vb;
    ZQGL::ReleaseVertexBuffer(first, 0);
    EXPECT_EQ(first, vb);
    // The first release drops the retained copy although the buffer lives on; the device buffer
    // goes only with the last reference.
    EXPECT_EQ(vb->retained, nullptr);
    EXPECT_EQ(CountPrefix("Release vb#"), 0);
    ZQGL::ReleaseVertexBuffer(vb, 0);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(CountPrefix("Release vb#"), 1);
}

TEST_F(BufferTest, SoftwareProcessingUsageFollowsTheHardwareFlags) {
    // The capability is removed before ModeSet so that the device comes up without hardware
    // transform. The create calls do not name the software flag, so finding it in usage shows that
    // creation added it.
    gfx->script.caps.DevCaps &= ~DEVCAPS_HWTRANSFORMANDLIGHT;
    ModeSet();
    ASSERT_FALSE(ZQGL::Device::HasHardwareTnL());
    ZQGL::VertexBuffer* fixed = ZQGL::CreateVertexBuffer(32, 16, 0, 0x42, 1, 0);
    ZQGL::IndexBuffer* ib = ZQGL::CreateIndexBuffer(12, 1, 0);
    EXPECT_EQ(fixed->usage & USAGE_SOFTWAREPROCESSING, USAGE_SOFTWAREPROCESSING);
    EXPECT_EQ(ib->usage & USAGE_SOFTWAREPROCESSING, USAGE_SOFTWAREPROCESSING);
    ZQGL::ReleaseVertexBuffer(fixed, 0);
    ZQGL::DestroyIndexBuffer(ib);
}

TEST_F(BufferTest, ABufferWithoutDeviceBufferLocksAsNothing) {
    ModeSet();
    ZQGL::VertexBuffer* empty = ZQGL::CreateVertexBuffer(0, 16, 0, 0, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->deviceBuffer, nullptr);
    // The pointer starts out non-null, holding its own address, so the null check below proves
    // that the failing Lock wrote to it.
    uint8_t* p = reinterpret_cast<uint8_t*>(&p);
    EXPECT_LT(empty->Lock(0, 16, &p, 0), 0);
    EXPECT_EQ(p, nullptr);
    empty->Refill(&p, 8, 0); // nothing to write into, no crash
    ZQGL::ReleaseVertexBuffer(empty, 0);
}

TEST_F(BufferTest, SharedVertexShaderDiesAfterBothRelease) {
    ModeSet();
    const uint32_t before = ZQGL::VertexShaderCount(); // the built-in methods' own
    uint32_t decl[] = {0x20000000, 0x40020000, 0xFFFFFFFF};
    uint32_t sameDecl[] = {0x20000000, 0x40020000, 0xFFFFFFFF, 0x1234}; // after the end: ignored
    uint32_t tokens[] = {0xFFFE0101, 0xFFFE0002, 0x4C534C47, 0x00303333, 0x0000FFFF};
    uint32_t other[] = {0xFFFE0101, 0x0000FFFF};
    ZQGL::VertexShader* a = ZQGL::VertexShader::Create(decl, tokens, 5);
    ZQGL::VertexShader* b = ZQGL::VertexShader::Create(sameDecl, tokens, 5);
    ZQGL::VertexShader* c = ZQGL::VertexShader::Create(decl, other, 2);
    // Three shader objects need two device shaders: a and b share one because their declarations
    // agree up to the 0xFFFFFFFF end word and their tokens are equal, while c differs in its
    // tokens.
    EXPECT_EQ(CountPrefix("CreateVertexShader"), 2);
    EXPECT_EQ(a->handle, b->handle);
    EXPECT_NE(a->handle, c->handle);
    // The text is built while the object still exists, since its handle cannot be read after the
    // releases.
    std::string del = "DeleteVertexShader " + std::to_string(a->handle);
    a->Release();
    EXPECT_EQ(gfx->Count(del), 0);
    b->Release();
    EXPECT_EQ(gfx->Count(del), 1);
    c->Release();
    EXPECT_EQ(ZQGL::VertexShaderCount(), before);

    // Here the handle is the format value itself and nothing was created on the device, so release
    // must not delete it. The log writes handles in decimal, and 0x142 is 322.
    ZQGL::VertexShader* format = ZQGL::VertexShader::CreateFormat(0x142);
    EXPECT_EQ(format->handle, 0x142u);
    format->Release();
    EXPECT_EQ(CountPrefix("DeleteVertexShader 322"), 0);

    // A null token pointer gives a usable object with handle 0, so two pixel shaders cause only
    // one create and one delete on the device.
    ZQGL::PixelShader* none = ZQGL::PixelShader::Create(nullptr);
    ZQGL::PixelShader* ps = ZQGL::PixelShader::Create(other);
    EXPECT_EQ(none->handle, 0u);
    EXPECT_NE(ps->handle, 0u);
    EXPECT_EQ(CountPrefix("CreatePixelShader"), 1);
    none->Release();
    ps->Release();
    EXPECT_EQ(CountPrefix("DeletePixelShader"), 1);
}

TEST_F(BufferTest, DynamicBufferReusesItsElementsNextFrame) {
    ModeSet();
    std::vector<uint8_t> element(48, 9);
    ZQGL::DynamicVertexBuffer* dyn =
        ZQGL::CreateDynamicVertexBuffer(1, 48, 16, USAGE_DYNAMIC, 0, element.data(), 0, false);
    ASSERT_NE(dyn, nullptr);
    EXPECT_EQ(dyn->retained, nullptr); // per-draw data is not kept
    device->BeginFrame();
    std::vector<uint32_t> bases;
    for (int i = 0; i < 3; ++i) {
        uint8_t* p = nullptr;
        // Use hands out an element, returns its base vertex and leaves it locked, so each call is
        // paired with an Unlock. Writing i makes the three elements distinguishable later.
        bases.push_back(dyn->Use(&p, element.data()));
        ASSERT_NE(p, nullptr);
        std::memset(p, i, 48);
        dyn->Unlock();
    }
    device->EndFrame();
    EXPECT_EQ(dyn->elementCount, 3u);
    uint32_t length = dyn->length;
    // Distinct elements, base vertices in whole elements of 3 vertices.
    EXPECT_NE(bases[0], bases[1]);
    EXPECT_NE(bases[1], bases[2]);
    for (uint32_t b : bases)
        EXPECT_EQ(b % 3, 0u);

    gfx->log.clear();
    device->BeginFrame();
    std::vector<uint32_t> again;
    for (int i = 0; i < 3; ++i) {
        uint8_t* p = nullptr;
        // Nothing is written through p this time, while the data offered is all 9s. The 2s found
        // below therefore show that the old bytes survived.
        again.push_back(dyn->Use(&p, element.data()));
        dyn->Unlock();
    }
    device->EndFrame();
    EXPECT_EQ(again, bases);
    EXPECT_EQ(dyn->length, length);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer"), 0);
    // The element written last frame kept its bytes (no refill without need).
    EXPECT_EQ(Contents(dyn, bases[2] / 3 * 48, 48), std::vector<uint8_t>(48, 2));

    // After a reset the blocks are dirty and refilled from the caller's data.
    LoseAndReset();
    device->BeginFrame();
    uint8_t* p = nullptr;
    // Only the first element is requested, yet the third is checked for the caller's data, so a
    // single Use must refill the other elements as well.
    EXPECT_EQ(dyn->Use(&p, element.data()), bases[0]);
    dyn->Unlock();
    EXPECT_EQ(Contents(dyn, bases[2] / 3 * 48, 48), element);
    device->EndFrame();
    ZQGL::ReleaseDynamicVertexBuffer(dyn);
    EXPECT_EQ(dyn, nullptr);
}

TEST_F(BufferTest, ShutdownWithTheDeviceFreesEveryBuffer) {
    ModeSet();
    // The returned pointers are dropped because the manager keeps track of both buffers and
    // releases them when the device is destroyed.
    ZQGL::CreateVertexBuffer(32, 16, 0, 0, 0, 0);
    ZQGL::CreateIndexBuffer(12, 0, 0);
    EXPECT_TRUE(ZQGL::BufferManager::IsInitialised());
    record->DestroyDevice(device);
    // The device is gone after DestroyDevice, so the fixture must not keep its old address.
    device = nullptr;
    EXPECT_FALSE(ZQGL::BufferManager::IsInitialised());
    EXPECT_EQ(CountPrefix("Release vb#"), 1);
    EXPECT_EQ(CountPrefix("Release ib#"), 1);
}

} // namespace
