/*
 * Checks when the quad batch turns collected quads into draw calls. The fixture opens the renderer
 * with two textures and starts a frame, and gfx->log records the device calls. Tests add quads,
 * change the texture or matrix, and read the resulting draws through Draws, which also empties the
 * log, so each check covers only what happened since the one before.
 */
#include "../render_zqgl/render_layer_fixture.h"
#include "lib/cmn/feng/fequadbatch.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/math/matrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const float kPositions[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
const float kUVs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::uint32_t kColours[4] = {~0u, ~0u, ~0u, ~0u};

class FEQuadBatchTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        for (CTexture& t : textures)
            t.InitFromShape(SHAPE_create(8, 8, 32, 0, 0, 0, 0, 0), "IMG", true);
        batch = new CFEQuadBatch;
        CRender::BeginFrame(true);
        // Drops the calls logged by the setup, so that the first Draws sees only the test's own.
        gfx->log.clear();
    }
    void TearDown() override {
        CRender::EndFrame(true);
        delete batch;
        for (CTexture& t : textures)
            t.Release();
        RenderLayerTest::TearDown();
    }
    // The draws since the last call.
    std::vector<std::string> Draws() {
        std::vector<std::string> draws;
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitiveUP", 0) == 0)
                draws.push_back(line);
        gfx->log.clear();
        return draws;
    }
    void Quads(int n) {
        for (int i = 0; i < n; ++i)
            batch->AddQuad(kPositions, kUVs, kColours);
    }
    CTexture textures[2];
    CFEQuadBatch* batch = nullptr;
};

TEST_F(FEQuadBatchTest, AFullBatchDrawsItsSixtyThreeQuadsAsTriangles) {
    batch->SetTexture(&textures[0]);
    Quads(63);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(batch->AddQuad(kPositions, kUVs, kColours), 0u); // the 64th starts a batch
    // 63 quads at two triangles each make the 126 primitives. The 64th quad forces this draw, then
    // sits alone at index 0 until the Flush below draws its 2 triangles.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUP 4 126 24"}));
    batch->Flush();
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitiveUP 4 2 24"}));
    batch->Flush(); // nothing pending
    EXPECT_TRUE(Draws().empty());
}

TEST_F(FEQuadBatchTest, OnlyAChangeOfTextureOrMatrixFlushes) {
    // b has the same values as a but another address. Passing it still flushes, so the batch
    // compares matrix pointers, not contents.
    const CFMatrix4 a(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1), b = a;
    batch->SetTexture(&textures[0]);
    batch->SetMatrix(&a);
    Quads(2);
    batch->SetTexture(&textures[0]);
    batch->SetMatrix(&a);
    EXPECT_TRUE(Draws().empty());
    batch->SetMatrix(&b);
    EXPECT_EQ(Draws().size(), 1u);
    // Each change needs a pending quad, because an empty batch draws nothing.
    Quads(1);
    batch->SetTexture(&textures[1]);
    EXPECT_EQ(Draws().size(), 1u);
    Quads(1);
    batch->SetTexture(nullptr); // a null texture flushes the textured quads
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_FALSE(batch->texturing);
    // Without texturing the quads cannot be drawn and do not pile up.
    Quads(100);
    EXPECT_LE(batch->vertexCount, CFEQuadBatch::kMaxVertices);
    EXPECT_TRUE(Draws().empty());
}

} // namespace
