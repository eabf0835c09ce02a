// Models from the model writer, linked whole and from their two regions.
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/zqgl/model.h"
#include "render_layer_fixture.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ModelWriterTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        ClearPrinted();
    }
    std::vector<int> Drawn(CRenderObj& o) {
        CRender::BeginFrame(true);
        gfx->log.clear();
        o.Render();
        std::vector<int> primitives;
        for (const std::string& line : gfx->log)
            if (line.rfind("DrawPrimitive 4 0 ", 0) == 0)
                primitives.push_back(std::stoi(line.substr(18)));
        CRender::EndFrame(true);
        return primitives;
    }
};

TEST_F(ModelWriterTest, MeshesHaveTheirTrianglesAndOutwardNormals) {
    const struct {
        const char* what;
        rmwrite::Mesh mesh;
        std::size_t triangles;
    } cases[] = {
        {"box", rmwrite::Box(2, 2, 2), 12},
        {"cylinder", rmwrite::Cylinder(1, 2, 8), 3 * 8 * 2},
        {"lathe", rmwrite::Lathe({{0, 0}, {1, 0.5f}, {0, 1}}, 6), 2 * 6 * 2},
        {"extrusion", rmwrite::Extrude({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1), 2 * 2 + 4 * 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.mesh.vertices.size(), 3 * c.triangles) << c.what;
    }
    // Every face of the box points away from its centre.
    for (const rmwrite::MeshVertex& v : cases[0].mesh.vertices) {
        const float d =
            v.position[0] * v.normal[0] + v.position[1] * v.normal[1] + v.position[2] * v.normal[2];
        EXPECT_GT(d, 0.0f);
    }
}

TEST_F(ModelWriterTest, PartsAndVariationsLoadWholeAndFromTheirTwoRegions) {
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddPart("shell", rmwrite::Box(1, 1, 1), "LitStatic", "shell"));
    ASSERT_TRUE(writer.AddPart("glass", rmwrite::Cylinder(0.5f, 1, 6), "Glass", "visor"));
    EXPECT_FALSE(writer.AddPart("skin", rmwrite::Box(1, 1, 1), "Skinned", "skin"));
    EXPECT_FALSE(writer.AddPart("none", rmwrite::Box(1, 1, 1), "NoSuchMethod", "x"));

    ArenaBytes whole(writer.Write("helmet", 3));
    CRenderFastModel model("helmet", whole.data(), int(whole.size()), false);
    ASSERT_NE(model.GetData(), nullptr);
    EXPECT_EQ(model.GetData()->parts, 1) << "one model object of two parts" << Printed();
    EXPECT_EQ(model.GetFirstModel()->GetPartCount(), 2);
    EXPECT_EQ(model.GetData()->variations, 3);

    const rmwrite::ModelWriter::Split split = writer.WriteSplit("helmet", 2);
    ASSERT_FALSE(split.ord.empty());
    ASSERT_FALSE(split.orl.empty());
    ArenaBytes ord(split.ord), orl(split.orl);
    CRenderFastModel fromRegions("helmet", ord.data(), std::uint32_t(ord.size()), orl.data(),
                                 std::uint32_t(orl.size()), false);
    ASSERT_NE(fromRegions.GetData(), nullptr);
    EXPECT_EQ(fromRegions.GetData()->variations, 2) << Printed();

    for (CRenderFastModel* m : {&model, &fromRegions}) {
        CRenderObjFastModel first(m), second(m);
        EXPECT_EQ(second.variation, 1);
        EXPECT_EQ(Drawn(first), (std::vector<int>{12, 36}));
        EXPECT_EQ(Drawn(second), (std::vector<int>{12, 36}));
        int count = 0;
        ZQGL::TAR* const* tars = nullptr;
        EXPECT_EQ(first.FindTextureSlot("shell", &count, &tars), 0);
        EXPECT_EQ(count, 1);
        EXPECT_NE(first.FindPartSymbol("GeoPrimState"), nullptr);
    }
    EXPECT_EQ(Printed().find("unresolved"), std::string::npos) << Printed();
}

} // namespace
