// Screen quads of the render-object tree on the null device.
#include "lib/cmn/render_zqgl/render_quad.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/render_method.h"
#include "render_layer_fixture.h"
#include "shapewrite/shape_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 32-bit image of 24 x 10 pixels holding one sub-texture on its right half.
std::vector<std::uint8_t> PictureArchive() {
    shapewrite::ShapeImage image;
    image.width = 24;
    image.height = 10;
    // Four bytes per pixel make 24 x 10 x 4 = 960 bytes, all 0xFF, so each channel of the image is
    // at its maximum.
    image.pixels.assign(24 * 10 * 4, 0xFF);
    return shapewrite::ShapeArchiveWriter().add("PICT", image).build();
}

// The texture file is built over the archive's bytes, and picture is a plain pointer obtained from
// that file. The archive therefore has to outlive the file, and picture must not be used once file
// is reset.
class RenderQuadTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        Open();
        archive = std::make_unique<ArenaBytes>(PictureArchive());
        file = std::make_unique<CTextureFile>(archive->data(), archive->size(), false);
        ASSERT_EQ(file->CreateTextures(true), 1);
        picture = file->FindTexture("PICT");
        ASSERT_NE(picture, nullptr);
    }
    // Release runs against the order of SetUp: the file goes before the bytes it was built on, and
    // both go before the base fixture takes the layer down.
    void TearDown() override {
        file.reset();
        archive.reset();
        RenderLayerTest::TearDown();
    }
    std::vector<std::string> Drawn(CRenderObjQuad& quad) {
        CRenderViewPort viewPort(0, 0, 800, 600, 25, 24000);
        CRender::BeginFrame(true);
        RENDERSTATE_Push(4, 2);
        viewPort.Begin();
        // Clearing here and copying before viewPort.End() leaves only what quad.Render() itself
        // sent to the device. Calls made by the frame, the pushed state or the viewport would
        // otherwise upset the counts and the check for an empty log.
        gfx->log.clear();
        quad.Render();
        std::vector<std::string> lines = gfx->log;
        viewPort.End();
        RENDERSTATE_Pop(4);
        CRender::EndFrame(true);
        return lines;
    }
    // Counts the lines that begin with prefix; each comparison adds 0 or 1. The space that ends
    // "SetStreamSource 1 " keeps a stream numbered 10 from matching.
    int Count(const std::vector<std::string>& lines, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : lines)
            n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    std::unique_ptr<ArenaBytes> archive;
    std::unique_ptr<CTextureFile> file;
    CTexture* picture = nullptr;
};

TEST_F(RenderQuadTest, SetupBindsSevenEntriesAndDrawsOneStripFromThreeStreams) {
    CRenderObjQuad quad;
    EXPECT_EQ(quad.GetKind(), CRenderObj::kKindQuad);
    EXPECT_TRUE(Drawn(quad).empty()) << "nothing before its set-up";

    quad.Setup({10, 20, 0.5f, 30, 40, picture});
    const CRenderObjQuad::Binding* b = quad.GetBinding();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(ZQGL::RenderMethod::IsLive(b->method)) << "its own constructed copy";
    EXPECT_NE(b->method, ARENA_toaddr(ZQGL::RenderMethod::FindBuiltIn("SingleDrawTexture")));
    // The first four entries hold one item each. The last three hold four, one for each corner of
    // the quad, and are the three streams counted below.
    const std::uint32_t counts[7] = {1, 1, 1, 1, 4, 4, 4};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(b->pairs[i][0], counts[i]) << i;
        EXPECT_NE(b->pairs[i][1], 0u) << i;
    }
    EXPECT_EQ(b->pairs[3][1], ARENA_toaddr(picture->GetTAR()));
    EXPECT_EQ(quad.GetPrimState()->primitiveType, 5);
    EXPECT_EQ(quad.GetPrimState()->alphaBlendMode, 1u);
    EXPECT_EQ(quad.GetColour(3), 0xFFFFFFFFu);

    const std::vector<std::string> lines = Drawn(quad);
    // Four corners drawn as a strip give two triangles, hence the final 2; the 5 is the primitive
    // type checked above.
    EXPECT_EQ(Count(lines, "DrawPrimitive 5 0 2"), 1);
    EXPECT_EQ(Count(lines, "SetStreamSource 0 "), 1);
    EXPECT_EQ(Count(lines, "SetStreamSource 1 "), 1);
    EXPECT_EQ(Count(lines, "SetStreamSource 2 "), 1);
    // The shader technique: the matrix in four constant registers.
    EXPECT_EQ(Count(lines, "SetVertexShaderConstant 0 4"), 1);

    // A second quad draws through a copy of its own.
    CRenderObjQuad other;
    // Setup accepts a null texture. The quad still gets its own method copy, and entry 3 holds
    // address 0 in place of a TAR.
    other.Setup({0, 0, 0, 8, 8, nullptr});
    EXPECT_NE(other.GetBinding()->method, b->method);
    EXPECT_EQ(other.GetBinding()->pairs[3][1], 0u) << "no texture, no TAR";
}

TEST_F(RenderQuadTest, RectanglesAndCoordinatesFollowTheirSetters) {
    CRenderObjQuad quad;
    quad.Setup({0, 0, 0, 1, 1, picture});
    // -1 takes the texture's size.
    quad.SetRect(5, 6, 0.5f, -1, -1);
    // The picture is 24 x 10, so the right edge is 5 + 24 = 29 and the lower edge 6 + 10 = 16.
    // Corners run left then right along y = 6, then the same along y = 16, and the coordinates
    // below keep that order.
    const float want[4][2] = {{5, 6}, {29, 6}, {5, 16}, {29, 16}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad.GetPosition(i)[0], want[i][0]) << i;
        EXPECT_FLOAT_EQ(quad.GetPosition(i)[1], want[i][1]) << i;
        EXPECT_FLOAT_EQ(quad.GetPosition(i)[2], 0.5f);
        EXPECT_FLOAT_EQ(quad.GetPosition(i)[3], 1.0f);
    }
    // Each -1 is replaced on its own: the width stays at the given 7 while the height still comes
    // from the texture's 10.
    quad.SetRect(0, 0, 0, 7, -1);
    EXPECT_FLOAT_EQ(quad.GetPosition(3)[0], 7);
    EXPECT_FLOAT_EQ(quad.GetPosition(3)[1], 10);

    quad.SetUVRect(0.25f, 0.5f, 0.75f, 1.0f);
    const float uv[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad.GetUV(i)[0], uv[i][0]);
        EXPECT_FLOAT_EQ(quad.GetUV(i)[1], uv[i][1]);
    }
    // A new texture brings its own rectangle and TAR; none leaves no TAR.
    quad.SetTexture(picture);
    // The rectangle set above ended at u = 0.75, so 1.0 here shows that SetTexture overwrote the
    // coordinates.
    EXPECT_FLOAT_EQ(quad.GetUV(3)[0], 1.0f);
    quad.SetTexture(nullptr);
    EXPECT_EQ(quad.GetBinding()->pairs[3][1], 0u);
    EXPECT_EQ(quad.GetTexture(), nullptr);
}

TEST_F(RenderQuadTest, AQuadOutlivingTheLayerFreesNothingTwice) {
    auto quad = std::make_unique<CRenderObjQuad>();
    quad->Setup({0, 0, 0, 4, 4, nullptr});
    file.reset();
    // Shutdown comes before the quad's destructor on purpose: by then the method copy in its
    // binding is already gone, and the destructor must cope with that.
    CRender::Shutdown(); // the library destroys its methods and their copies
    quad.reset();
}

} // namespace
