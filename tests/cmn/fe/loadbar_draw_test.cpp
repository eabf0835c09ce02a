#include "cmn/fe/loadbar.h"
#include "cmn/fe/snapshot.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/zqgl/tar.h"
#include "render_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LoadBarDrawTest : public RenderFixture {
protected:
    void TearDown() override {
        CWindowSnapshot::Destroy();
        CLoadBarCircle::Shutdown();
        RenderFixture::TearDown();
    }
    // One bar frame: the frame calls, the scene and what the device saw.
    std::vector<std::string> Frame() {
        gfx->log.clear();
        CLoadBarCircle::DrawTask(0, 0);
        return Calls({"BeginScene", "EndScene", "Present", "Clear", "SetViewport",
                      "DrawPrimitiveUP", "SetTexture 0", "SetRenderState 14 ", "SetRenderState 23 ",
                      "SetRenderState 27 "});
    }
};

} // namespace

TEST_F(LoadBarDrawTest, OneFrameDrawsSnapshotThenBarInsideTheScene) {
    WriteLoadBarFile();
    OpenRender(800, 600, true);
    CLoadBarCircle::Init();
    ASSERT_TRUE(CWindowSnapshot::Create());
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
    ASSERT_TRUE(CWindowSnapshot::Get()->MakeTexture(0, pixels.data(), 4, 4, 32));
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    // Texture names count up from the first one made since the layer opened
    // (the layer itself makes some first): the strip is the third after it,
    // the snapshot's, made at its first draw, the fifth.
    int first = -1;
    for (const std::string& line : gfx->log)
        if (first < 0 && line.rfind("CreateTexture", 0) == 0)
            first = std::stoi(line.substr(line.rfind('#') + 1));
    ASSERT_GE(first, 0);
    const std::string strip = "SetTexture 0 texture#" + std::to_string(first + 2),
                      snapshot = "SetTexture 0 texture#" + std::to_string(first + 4);
    const std::vector<std::string> expected = {
        // The view port's first begin sets its device view ports up, then
        // begins the perspective one and clears it.
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        "EndScene",
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        "Clear 0 0x3 0x00000000 1 0",
        // The snapshot in screen space, depth on and no blending.
        "EndScene",
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        "SetRenderState 23 4",
        "SetRenderState 27 0",
        snapshot,
        "DrawPrimitiveUP 5 2 24", // textured: position, colour, coordinates
        // Back to the perspective mode, then the bar's screen-space mode.
        "EndScene",
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        "EndScene",
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        // The bar: depth write off, depth test always, alpha blending.
        "SetRenderState 14 0",
        "SetTexture 0 null", // the untextured state unbinds the stages
        "SetRenderState 23 8",
        "SetRenderState 27 1",
        "SetTexture 0 null",
        "DrawPrimitiveUP 5 2 16", // frame: position and colour
        "DrawPrimitiveUP 5 2 16", // field
        strip,
        "DrawPrimitiveUP 5 2 24", // strip
        "SetTexture 0 null",
        "SetTexture 0 null",
        "DrawPrimitiveUP 5 2 16", // left fade
        "DrawPrimitiveUP 5 2 16", // right fade
        "SetRenderState 14 1",    // popped back
        // The mode popped back to perspective, the view port ended.
        "EndScene",
        "BeginScene",
        "SetViewport 0 0 800 600 0 1",
        "EndScene",
        "Present",
    };
    EXPECT_EQ(Frame(), expected);
    for (int type = 0; type < kRenderStateCount; ++type)
        EXPECT_EQ(RENDERSTATE_Depth(type), 1) << "state " << type << " left pushed";
    EXPECT_NEAR(CLoadBarCircle::Get()->ScrollOffset(), 0.1f, 1e-6);
}

TEST_F(LoadBarDrawTest, StripTextureRepeatsAndOtherTexturesDoNot) {
    WriteLoadBarFile();
    OpenRender(800, 600, true);
    CLoadBarCircle::Init();
    CLoadBarTextures* set = CLoadBarCircle::Get()->Strip()->Textures();
    ASSERT_EQ(set->Count(), 4u);
    EXPECT_EQ(set->Get(2)->GetTAR()->clampU, 1u) << "wraps";
    EXPECT_EQ(set->Get(2)->GetTAR()->clampV, 1u);
    EXPECT_EQ(set->Get(1)->GetTAR()->clampU, 3u) << "clamps";
    EXPECT_STREQ(set->Get(2)->GetName(), "bar2");
    set->SetAddressMode(7, true); // outside the set: ignored
    EXPECT_EQ(set->Get(7), nullptr);
    Frame();
    EXPECT_GE(gfx->Find("SetTextureStageState 0 13 1"), 0) << "repeat on u";
    EXPECT_GE(gfx->Find("SetTextureStageState 0 14 1"), 0) << "repeat on v";
}

TEST_F(LoadBarDrawTest, WithoutItsImageFileTheBarDrawsAllButTheStrip) {
    OpenRender(640, 480, true);
    CLoadBarCircle::Init();
    ASSERT_NE(CLoadBarCircle::Get(), nullptr);
    EXPECT_EQ(CLoadBarCircle::Get()->Strip()->Textures()->Count(), 0u);
    const std::vector<std::string> calls = Frame();
    int draws = 0;
    for (const std::string& line : calls)
        draws += line.rfind("DrawPrimitiveUP", 0) == 0;
    EXPECT_EQ(draws, 4) << "frame, field and the two fades";
    EXPECT_EQ(gfx->Find("DrawPrimitiveUP 5 2 24"), -1) << "nothing textured";
}

TEST_F(LoadBarDrawTest, NoMainWindowNoDrawing) {
    WriteLoadBarFile();
    OpenRender(800, 600, false);
    CLoadBarCircle::Init();
    CLoadBarCircle::Start(&kLoadBarStartPlacement);
    gfx->log.clear(); // the set made its device textures as it loaded
    EXPECT_EQ(CLoadBarCircle::DrawTask(0, 0), 1) << "the task stays registered";
    EXPECT_TRUE(gfx->log.empty());
    EXPECT_EQ(CLoadBarCircle::Get()->Frames(), 0u);
    EXPECT_EQ(CLoadBarCircle::Get()->ScrollOffset(), 0.0f);
}

TEST(LoadBarStrip, TextureCoordinatesFollowTheScrollOffset) {
    struct Case {
        float offset;
    };
    for (const Case c : {Case{0.0f}, Case{0.1f}, Case{127.5f}, Case{255.9f}}) {
        RenderPoint points[4];
        RenderTexCoord uvs[4];
        LOADBAR_StripQuad(c.offset, points, uvs);
        for (int i = 0; i < 4; ++i) {
            // u falls from offset + 16 at x = -100 to offset at x = 100;
            // v runs 0 at y = -10 to 1 at y = 10.
            EXPECT_FLOAT_EQ(uvs[i].u, c.offset + (100 - points[i].x) / 12.5f) << c.offset;
            EXPECT_FLOAT_EQ(uvs[i].v, (points[i].y + 10) / 20) << c.offset;
        }
        EXPECT_FLOAT_EQ(points[0].x, -100);
        EXPECT_FLOAT_EQ(points[2].x, 100);
        EXPECT_FLOAT_EQ(points[0].y, -10);
        EXPECT_FLOAT_EQ(points[2].y, 10);
    }
}

TEST_F(LoadBarDrawTest, PushAndPopReachTheDeviceOnlyOnChange) {
    OpenRender(640, 480, true);
    CRender::BeginFrame(true);
    gfx->log.clear();
    RENDERSTATE_Push(0, 1); // equal to the default
    EXPECT_EQ(gfx->Count("SetRenderState 14 1"), 0);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(0, 0);
    EXPECT_EQ(gfx->Count("SetRenderState 14 0"), 1);
    RENDERSTATE_Pop(0); // back to 0: no call
    EXPECT_EQ(gfx->Count("SetRenderState 14 0"), 1);
    RENDERSTATE_Pop(0);
    EXPECT_EQ(gfx->Count("SetRenderState 14 1"), 1);
    RENDERSTATE_Pop(0);
    EXPECT_EQ(RENDERSTATE_Depth(0), 1);
    RENDERSTATE_Pop(0); // the bottom entry stays
    EXPECT_EQ(RENDERSTATE_Depth(0), 1);
    EXPECT_EQ(RENDERSTATE_Get(0), 1);
    EXPECT_EQ(gfx->Count("SetRenderState 14 1"), 1);
    for (int i = 0; i < 6; ++i)
        RENDERSTATE_Push(2, i + 1);
    EXPECT_EQ(RENDERSTATE_Depth(2), kRenderStateDepth) << "a full stack takes no more";
    EXPECT_EQ(RENDERSTATE_Get(2), 3);
    CRender::EndFrame(true);
    CRender::BeginFrame(true);
    EXPECT_EQ(RENDERSTATE_Depth(2), 1) << "each frame starts from the defaults";
    EXPECT_EQ(RENDERSTATE_Get(2), 0);
    CRender::EndFrame(true);
}

TEST_F(LoadBarDrawTest, ModeSetsTheScreenSizeAndOutsideAFrameNothingDraws) {
    OpenRender(1024, 768, true);
    EXPECT_EQ(CRender::GetScreenWidth(), 1024.0f);
    EXPECT_EQ(CRender::GetScreenHeight(), 768.0f);
    EXPECT_EQ(CRender::GetScreenHeightInt(), 768);
    ASSERT_NE(CRender::GetGfxDevice(), nullptr);
    CRender::DrawRect(0, 0, 10, 10, 0, 0xFFFFFFFF, nullptr);
    EXPECT_EQ(gfx->Find("DrawPrimitiveUP 5 2 28"), -1);
    EXPECT_TRUE(CRender::InitMode(800, 600, 1, false, 0)) << "a second mode resets the device";
    EXPECT_EQ(Calls({"Reset "}).size(), 1u);
    EXPECT_EQ(CRender::GetScreenWidth(), 800.0f);
}

TEST_F(LoadBarDrawTest, AnEmptySnapshotSlotDrawsNothing) {
    WriteLoadBarFile();
    OpenRender(800, 600, true);
    CLoadBarCircle::Init();
    ASSERT_TRUE(CWindowSnapshot::Create()); // no picture captured
    const std::vector<std::string> calls = Frame();
    int draws = 0;
    for (const std::string& line : calls)
        draws += line.rfind("DrawPrimitiveUP", 0) == 0;
    EXPECT_EQ(draws, 5) << "the bar's five quads only";
}
