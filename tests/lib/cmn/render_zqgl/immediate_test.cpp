/*
 * Checks the draw calls that send their vertices straight to the device. Calls lists each call
 * with the log lines it should cause, and Draws runs one inside a frame and picks those lines out
 * of the device's log. The same table serves twice: once to show that each call draws, and once,
 * with the device lost, to show that it draws nothing and leaves the shared plain and textured
 * buffers without waiting vertices.
 */
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/math/matrix.h"
#include "lib/zqgl/immediate_buffer.h"
#include "render_layer_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ImmediateTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        image = SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0);
        texture.InitFromShape(image, "IMG", true);
    }
    void TearDown() override {
        texture.Release(); // before the memory goes
        RenderLayerTest::TearDown();
    }
    // The device draws one call makes inside a frame.
    std::vector<std::string> Draws(const std::function<void()>& call) {
        CRender::BeginFrame(true);
        // Cleared after BeginFrame and read before EndFrame, so the lines are the call's own, and
        // a draw held back until the end of the frame would be missed.
        gfx->log.clear();
        call();
        std::vector<std::string> draws;
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitiveUP", 0) == 0)
                draws.push_back(line);
        CRender::EndFrame(true);
        return draws;
    }
    SHAPE* image = nullptr;
    CTexture texture;
};

const CFVector3 kPoints[5] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 5, 0}};
const std::uint32_t kColours[5] = {~0u, ~0u, ~0u, ~0u, ~0u};
const CFVector4 kCorners[4] = {{0, 0, 0, 1}, {8, 0, 0, 1}, {8, 8, 0, 1}, {0, 8, 0, 1}};

struct Call {
    const char* what;
    std::function<void(CTexture*)> draw;
    std::vector<std::string> draws; // primitive type, primitives, stride
};

std::vector<Call> Calls() {
    // The arrays are static because the lambdas use them after Calls has returned. Index 9 is past
    // the five points and -1 is before them: three triangles become two, and of two quads only the
    // first is left, drawn as two triangles.
    static const int triangles[] = {0, 1, 2, 0, 2, 9, 2, 3, 4};
    static const int quads[] = {0, 1, 2, 3, 0, 1, 2, -1};
    static const RenderPoint points[4] = {{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}};
    static const RenderTexCoord uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float bottomRight[2] = {20, 30};
    // The types are Direct3D's: 2 is a line list, 4 a triangle list and 5 a triangle strip, which
    // covers a quad with two triangles. A vertex takes 16 bytes, three floats and a colour;
    // texture coordinates add two floats and make it 24.
    return {
        {"line",
         [](CTexture*) { CRender::DrawLine(kPoints[0], kPoints[2], ~0u, ~0u, nullptr); },
         {"DrawPrimitiveUP 2 1 16"}},
        {"triangles, one naming a missing point",
         [](CTexture*) { CRender::DrawTriangles(3, triangles, kPoints, 5, kColours, nullptr); },
         {"DrawPrimitiveUP 4 2 16"}},
        {"quad list, one naming a missing point",
         [](CTexture*) { CRender::DrawQuadList(2, quads, kPoints, 5, kColours, nullptr); },
         {"DrawPrimitiveUP 4 2 16"}},
        {"quad",
         [](CTexture*) { CRender::DrawQuad(points, kColours, nullptr); },
         {"DrawPrimitiveUP 5 2 16"}},
        {"rectangle",
         [](CTexture*) { CRender::DrawRect(1, 2, 3, 4, 0, ~0u, nullptr); },
         {"DrawPrimitiveUP 5 2 16"}},
        {"textured quad",
         [](CTexture* t) { CRender::DrawTexturedQuad(points, uvs, kColours, t, nullptr); },
         {"DrawPrimitiveUP 5 2 24"}},
        {"fitted quad",
         [](CTexture* t) { CRender::DrawTexturedQuadFit(kCorners, ~0u, t, nullptr); },
         {"DrawPrimitiveUP 5 2 24"}},
        {"access-record quad",
         [](CTexture* t) { CRender::DrawTARQuad(kCorners, kCorners, t->GetTAR(), ~0u); },
         {"DrawPrimitiveUP 5 2 24"}},
        {"textured rectangle",
         [](CTexture* t) { CRender::DrawTexturedRect(&kPoints[1], bottomRight, t, ~0u); },
         {"DrawPrimitiveUP 5 2 24"}},
        {"texture",
         [](CTexture* t) { CRender::DrawTexture(&kPoints[1], 2.0f, t, ~0u); },
         {"DrawPrimitiveUP 5 2 24"}},
    };
}

TEST_F(ImmediateTest, EachCallDrawsItsPrimitivesAtOnce) {
    for (const Call& c : Calls())
        EXPECT_EQ(Draws([&] { c.draw(&texture); }), c.draws) << c.what;
}

TEST_F(ImmediateTest, NothingChangesWhileTheLayerCannotRender) {
    ZQGL::ImmediateBuffer* plain = CRender::GetImmediateBuffer(false);
    ZQGL::ImmediateBuffer* textured = CRender::GetImmediateBuffer(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(textured, nullptr);
    // The scale leaves a 2 in the plain buffer's transform. The table's calls pass no matrix,
    // which means the identity, so a plain call that touched the buffer while the device is lost
    // would leave 1.0 there.
    const CFMatrix4 scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    CRender::BeginFrame(true);
    CRender::DrawRect(0, 0, 1, 1, 0, ~0u, &scale);
    CRender::EndFrame(true);
    EXPECT_EQ(plain->GetTransform().m[0][0], 2.0f) << "the caller's matrix";
    const int type = plain->GetPrimitiveType();

    CRender::OnDeviceLostWait();
    for (const Call& c : Calls())
        EXPECT_TRUE(Draws([&] { c.draw(&texture); }).empty()) << c.what;
    EXPECT_EQ(plain->GetTransform().m[0][0], 2.0f);
    EXPECT_EQ(plain->GetPrimitiveType(), type);
    // Vertices left waiting here could end up in the first draw after the restore.
    EXPECT_EQ(plain->GetCount(), 0);
    EXPECT_EQ(textured->GetCount(), 0);
    CRender::OnDeviceRestored();

    Draws([] { CRender::DrawLine(kPoints[0], kPoints[1], ~0u, ~0u, nullptr); });
    EXPECT_EQ(plain->GetTransform().m[0][0], 1.0f) << "no matrix: the identity";
    EXPECT_TRUE(Draws([] { CRender::DrawTexture(&kPoints[0], 1, nullptr, ~0u); }).empty());
    gfx->log.clear();
    CRender::DrawRect(0, 0, 1, 1, 0, ~0u, nullptr); // outside a frame
    EXPECT_EQ(CountPrefix("DrawPrimitiveUP"), 0);
}

} // namespace
