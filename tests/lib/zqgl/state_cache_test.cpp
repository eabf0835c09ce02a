/*
 * Drives the state cache and draw calls against a null device whose log records each call as text,
 * so a test can count what got through. Repeated streams, indices, shaders and stage states must
 * be dropped, yet sent again once the device or the cache has lost them. Draws must also add to
 * the shared statistics, except when the device is lost. The cache and statistics outlive a single
 * call, so the order of steps within a test matters.
 */
#include "null_device_fixture.h"

#include "lib/zqgl/device_buffers.h"
#include "lib/zqgl/state_cache.h"
#include "lib/zqgl/texture_stage_block.h"

using namespace sys::gfx;

namespace {

// Starts each test with a device whose display mode is already set. The log and draw statistics
// are cleared last, so start-up calls don't enter the counts.
class StateCacheTest : public ZqglTest {
protected:
    ZQGL::Device* device = nullptr;
    void SetUp() override {
        ZqglTest::SetUp();
        device = Start();
        device->SetDisplaySize(640, 480);
        device->SetWindowMode(1);
        ASSERT_EQ(device->SetMode(), 1);
        gfx->log.clear();
        ZQGL::ResetDrawStats();
    }
};

// Lists divide and drop the remainder: 7 line vertices give 3 lines, 5 triangle vertices give 1
// triangle. Strips and fans subtract, so 5 vertices give 3 triangles. Too few vertices must give 0
// instead of wrapping below zero in unsigned arithmetic, and types 0 and 7 also give 0.
TEST(PrimitiveCount, DividesAndSubtractsByType) {
    struct Case {
        uint32_t type, vertices, primitives;
    } cases[] = {
        {PT_POINTLIST, 7, 7},
        {PT_LINELIST, 7, 3},
        {PT_LINESTRIP, 7, 6},
        {PT_TRIANGLELIST, 5, 1},
        {PT_TRIANGLESTRIP, 5, 3},
        {PT_TRIANGLEFAN, 5, 3},
        {PT_TRIANGLESTRIP, 1, 0},
        {PT_LINESTRIP, 0, 0},
        {0, 5, 0},
        {7, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZQGL::PrimitiveCount(c.type, c.vertices), c.primitives)
            << c.type << " " << c.vertices;
}

TEST_F(StateCacheTest, RepeatedStreamBindingReachesTheDeviceOnce) {
    ZQGL::VertexBuffer* made = ZQGL::CreateVertexBuffer(96, 16, 0, 66, 1, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->deviceBuffer, nullptr);
    ZQGL::VertexBuffer& buffer = *made;
    // Drops whatever creating the buffer logged, leaving only the bindings to count.
    gfx->log.clear();
    uint32_t changes = ZQGL::GetStateChangeCount();
    ZQGL::StateSetStreamSource(0, &buffer);
    ZQGL::StateSetStreamSource(0, &buffer);
    EXPECT_EQ(CountPrefix("SetStreamSource 0"), 1);
    EXPECT_EQ(ZQGL::GetStateChangeCount(), changes + 1);
    ZQGL::StateSetStreamSource(1, &buffer); // another stream is another entry
    EXPECT_EQ(CountPrefix("SetStreamSource 1"), 1);

    // The device drops stream 0 after a user-pointer draw.
    float vertices[5 * 4] = {};
    ZQGL::SetCurrentPrimitiveType(PT_TRIANGLESTRIP);
    ZQGL::DrawPrimitiveUP(5, vertices, 16);
    EXPECT_GE(gfx->Find("DrawPrimitiveUP 5 3 16"), 0);
    // The same buffer as before, but it must be sent again because the draw made the cache forget
    // stream 0. Stream 1 was untouched, so its repeat below is still dropped.
    ZQGL::StateSetStreamSource(0, &buffer);
    EXPECT_EQ(CountPrefix("SetStreamSource 0"), 2);
    ZQGL::StateSetStreamSource(1, &buffer);
    EXPECT_EQ(CountPrefix("SetStreamSource 1"), 1);
    ZQGL::StateSetStreamSource(ZQGL::kStreamCount, &buffer); // out of range: ignored
    EXPECT_EQ(CountPrefix("SetStreamSource 16"), 0);
    // Release nulls the caller's pointer through its argument. The reference named buffer must not
    // be used after this.
    ZQGL::ReleaseVertexBuffer(made, 0);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ZQGL::GetStreamSource(0), nullptr); // the cache forgets a destroyed buffer
}

TEST_F(StateCacheTest, DrawsCountVerticesPrimitivesAndCalls) {
    float vertices[5 * 4] = {};
    ZQGL::SetCurrentPrimitiveType(PT_TRIANGLESTRIP);
    ZQGL::DrawPrimitiveUP(5, vertices, 16);
    ZQGL::SetCurrentPrimitiveType(PT_TRIANGLELIST);
    // Five vertices as a triangle list make one whole triangle; the two left over still count as
    // vertices in the statistics.
    ZQGL::DrawPrimitiveUP(5, vertices, 16);
    EXPECT_GE(gfx->Find("DrawPrimitiveUP 4 1 16"), 0);
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // Six indices make two triangles, while the statistics add the 4 vertices, not the 6 indices.
    ZQGL::DrawIndexedPrimitiveUP(0, 4, 6, indices, vertices, 16);
    EXPECT_GE(gfx->Find("DrawIndexedPrimitiveUP 4 0 4 2 101 16"), 0);
    ZQGL::DrawPrimitive(0, 30, 10);
    ZQGL::DrawIndexedPrimitive(0, 8, 0, 4);
    const ZQGL::DrawStats& stats = ZQGL::GetDrawStats();
    // One term for each draw above, in order: 52 vertices and 20 primitives over five calls.
    EXPECT_EQ(stats.vertices, 5u + 5u + 4u + 30u + 8u);
    EXPECT_EQ(stats.primitives, 3u + 1u + 2u + 10u + 4u);
    EXPECT_EQ(stats.drawCalls, 5u);
    ZQGL::ResetDrawStats();
    EXPECT_EQ(ZQGL::GetDrawStats().drawCalls, 0u);
}

TEST_F(StateCacheTest, LostDeviceSkipsDraws) {
    float vertices[12] = {};
    // One scripted answer for each of the three draws. A lost device makes the draw return OK as
    // if it had worked, while a device waiting for a reset has its error passed back.
    gfx->script.cooperativeLevels = {ERR_DEVICELOST, ERR_DEVICENOTRESET, ERR_DEVICELOST};
    EXPECT_EQ(ZQGL::DrawPrimitiveUP(3, vertices, 16), OK);
    EXPECT_EQ(ZQGL::DrawIndexedPrimitive(0, 3, 0, 1), ERR_DEVICENOTRESET);
    uint16_t indices[3] = {0, 1, 2};
    ZQGL::DrawIndexedPrimitiveUP(0, 3, 3, indices, vertices, 16);
    // The short prefix matches all kinds of draw call, so this shows that none reached the device.
    EXPECT_EQ(CountPrefix("Draw"), 0);
    EXPECT_EQ(ZQGL::GetDrawStats().drawCalls, 0u);
}

TEST_F(StateCacheTest, IndexesAreSentOnlyWhenThePairChanges) {
    ZQGL::IndexBuffer a, b;
    ZQGL::StateSetIndices(&a, 0);
    ZQGL::StateFlushIndices();
    ZQGL::StateSetIndices(&a, 0);
    ZQGL::StateFlushIndices();
    EXPECT_EQ(CountPrefix("SetIndices"), 1);
    // Changing only the number, then only the buffer, each costs one more send, which takes the
    // count from 1 to 3.
    ZQGL::StateSetIndices(&a, 4);
    ZQGL::StateFlushIndices();
    ZQGL::StateSetIndices(&b, 4);
    ZQGL::StateFlushIndices();
    EXPECT_EQ(CountPrefix("SetIndices"), 3);
    // After clearing, even the pair that was sent last goes out again.
    ZQGL::ClearIndexCache();
    ZQGL::StateSetIndices(&b, 4);
    ZQGL::StateFlushIndices();
    EXPECT_EQ(CountPrefix("SetIndices"), 4);
}

TEST_F(StateCacheTest, ShadersAndTextureFactorDropRepeats) {
    ZQGL::StateSetVertexShader(0x10001);
    ZQGL::StateSetVertexShader(0x10001);
    ZQGL::StateSetPixelShader(0x10002);
    ZQGL::StateSetPixelShader(0x10002);
    // The log writes handles in decimal: 0x10001 is 65537 and 0x10002 is 65538.
    EXPECT_EQ(gfx->Count("SetVertexShader 65537"), 1);
    EXPECT_EQ(gfx->Count("SetPixelShader 65538"), 1);
    EXPECT_EQ(ZQGL::GetPixelShader(), 0x10002u);
    // Clearing is sent as handle 0, and the second clear is dropped like any other repeat.
    ZQGL::StateClearPixelShader();
    ZQGL::StateClearPixelShader();
    EXPECT_EQ(gfx->Count("SetPixelShader 0"), 1);

    ZQGL::StateSetTextureFactor(0xFFFFFFFF); // the value after a reset
    EXPECT_EQ(CountPrefix("SetRenderState 60"), 0);
    ZQGL::StateSetTextureFactor(0x80FF0000);
    ZQGL::StateSetTextureFactor(0x80FF0000);
    EXPECT_EQ(CountPrefix("SetRenderState 60"), 1);
    // The reset itself sends the default factor, logged as 4294967295, which is 0xFFFFFFFF. It
    // also forgets the vertex shader, so the same handle is sent a second time below.
    ZQGL::ResetStateCache();
    EXPECT_EQ(gfx->Count("SetRenderState 60 4294967295"), 1);
    ZQGL::StateSetVertexShader(0x10001);
    EXPECT_EQ(gfx->Count("SetVertexShader 65537"), 2) << "a reset device has no shader set";

    // Constants pass straight through.
    float c[4] = {};
    ZQGL::StateSetVertexShaderConstant(4, c, 1);
    ZQGL::StateSetVertexShaderConstant(4, c, 1);
    EXPECT_EQ(gfx->Count("SetVertexShaderConstant 4 1"), 2);
}

TEST_F(StateCacheTest, TextureStageBlocksSendOnlyDifferences) {
    ZQGL::TextureStageBlock block;
    block.SetDefaults();
    block.lastStage = 2;
    // Values are indexed by state first, then by stage. These two entries are the only differences
    // from the defaults, hence two calls.
    block.values[ZQGL::TextureStageBlock::COLOROP][1] = TOP_MODULATE;
    block.values[ZQGL::TextureStageBlock::COLOROP][2] = TOP_MODULATE;
    ZQGL::TextureStageBlock::Apply(block);
    EXPECT_EQ(CountPrefix("SetTextureStageState"), 2);
    EXPECT_GE(gfx->Find("SetTextureStageState 1 1 4"), 0);
    gfx->log.clear();
    ZQGL::TextureStageBlock::Apply(block);
    EXPECT_EQ(CountPrefix("SetTextureStageState"), 0);

    // A shorter block disables the stages it no longer uses.
    ZQGL::TextureStageBlock shorter;
    shorter.SetDefaults();
    ZQGL::TextureStageBlock::Apply(shorter);
    // With lastStage back at 0, stages 1 and 2 have only their colour operation set to disable
    // (1). Comparing the whole log also proves the order and that nothing else was sent.
    EXPECT_EQ(gfx->log, (std::vector<std::string>{"SetTextureStageState 1 1 1",
                                                  "SetTextureStageState 2 1 1"}));

    // Passing the vertex colour on unbinds the stage's texture.
    gfx->log.clear();
    shorter.values[ZQGL::TextureStageBlock::COLOROP][0] = TOP_SELECTARG1;
    shorter.values[ZQGL::TextureStageBlock::COLORARG1][0] = TA_DIFFUSE;
    ZQGL::TextureStageBlock::Apply(shorter);
    int unbind = gfx->Find("SetTexture 0 null");
    EXPECT_GE(unbind, 0);
    // The unbind must come directly before the stage's new colour operation.
    EXPECT_EQ(gfx->Find("SetTextureStageState 0 1 2"), unbind + 1);

    // Nothing while a pixel shader runs.
    gfx->log.clear();
    ZQGL::StateSetPixelShader(0x10009);
    // This block differs from the one applied last, so the silence comes from the pixel shader and
    // not from a match.
    ZQGL::TextureStageBlock::Apply(block);
    EXPECT_EQ(CountPrefix("SetTextureStageState"), 0);
}

TEST_F(StateCacheTest, ForcedBlockDisablesStagesTheDeviceLacks) {
    gfx->script.caps.MaxTextureBlendStages = 2;
    ZQGL::TextureStageBlock block;
    block.SetDefaults();
    // Unlike Apply, Force sends values even when they equal those already sent. Stages 0 and 1,
    // within the limit of 2, get the full set of states; stage 5, beyond it, gets just three.
    ZQGL::TextureStageBlock::Force(block);
    // The trailing space ends the stage number, so that a longer number starting with the same
    // digit can't match.
    EXPECT_EQ(CountPrefix("SetTextureStageState 0 "), ZQGL::kTextureStageStates);
    EXPECT_EQ(CountPrefix("SetTextureStageState 1 "), ZQGL::kTextureStageStates);
    EXPECT_EQ(CountPrefix("SetTextureStageState 5 "), 3);
    EXPECT_GE(gfx->Find("SetTextureStageState 5 1 1"), 0);  // colour op disabled
    EXPECT_GE(gfx->Find("SetTextureStageState 5 4 1"), 0);  // alpha op disabled
    EXPECT_GE(gfx->Find("SetTextureStageState 5 11 5"), 0); // its coordinate index
    // The record of sent values must also cover stages beyond the device's limit.
    EXPECT_EQ(ZQGL::GetSentTextureStages().values[ZQGL::TextureStageBlock::TEXCOORDINDEX][5], 5u);
}

TEST(TextureStageDefaults, MatchTheDocumentedBlock) {
    ZQGL::TextureStageBlock b;
    b.SetDefaults();
    using Row = ZQGL::TextureStageBlock;
    EXPECT_EQ(b.values[Row::COLOROP][0], TOP_MODULATE);
    EXPECT_EQ(b.values[Row::ALPHAOP][0], TOP_SELECTARG1);
    // Starts at 1 because stage 0 is the one stage that the defaults leave enabled.
    for (uint32_t s = 1; s < 8; ++s) {
        EXPECT_EQ(b.values[Row::COLOROP][s], TOP_DISABLE);
        EXPECT_EQ(b.values[Row::ALPHAOP][s], TOP_DISABLE);
    }
    for (uint32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(b.values[Row::COLORARG0][s], TA_CURRENT);
        EXPECT_EQ(b.values[Row::COLORARG1][s], TA_TEXTURE);
        EXPECT_EQ(b.values[Row::ALPHAARG1][s], TA_TEXTURE);
        EXPECT_EQ(b.values[Row::ALPHAARG2][s], TA_CURRENT);
        EXPECT_EQ(b.values[Row::RESULTARG][s], TA_CURRENT);
        EXPECT_EQ(b.values[Row::BUMPENVMAT01][s], 0u);
        // Each stage reads the coordinate set with its own number, so the expected value changes
        // with s.
        EXPECT_EQ(b.values[Row::TEXCOORDINDEX][s], s);
    }
    EXPECT_EQ(b.lastStage, 0u);
}

} // namespace
