// Models from the model writer, linked whole and from their two regions.
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/zqgl/geo_prim_state.h"
#include "lib/zqgl/instance_array.h"
#include "lib/zqgl/model.h"
#include "render_layer_fixture.h"
#include "rmwrite/modelwrite.h"
#include "rmwrite/rmset.h"
#include "skin_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class ModelWriterTest : public RenderLayerTest {
protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        // The layer gets the render methods that the models below name. The printed text is
        // cleared afterwards, so a later search for "unresolved" sees only what came after the
        // opening.
        OpenWith(rmwrite::BuildRenderMethodSet().Write());
        ClearPrinted();
    }
    // Triangles of each list drawn; indexed draws also give the vertices
    // their indexes reach.
    std::vector<int> Drawn(CRenderObj& o, std::vector<int>* indexedVertices = nullptr) {
        CRender::BeginFrame(true);
        gfx->log.clear();
        o.Render();
        std::vector<int> primitives;
        // Collects triangle counts in drawing order. "DrawPrimitive 4 0 " is 18 characters long,
        // so substr(18) starts at the count; it matches only lists that begin at vertex 0. An
        // indexed draw counts if all five numbers are read and its type is 4, the triangle list.
        for (const std::string& line : gfx->log) {
            if (line.rfind("DrawPrimitive 4 0 ", 0) == 0)
                primitives.push_back(std::stoi(line.substr(18)));
            unsigned type = 0, minIndex = 0, vertices = 0, start = 0, count = 0;
            if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type, &minIndex,
                            &vertices, &start, &count) == 5 &&
                type == 4) {
                primitives.push_back(int(count));
                if (indexedVertices)
                    indexedVertices->push_back(int(vertices));
            }
        }
        CRender::EndFrame(true);
        return primitives;
    }
};

TEST_F(ModelWriterTest, MeshesHaveTheirTrianglesAndOutwardNormals) {
    // The meshes are plain triangle lists with three vertices a triangle, nothing shared. The
    // cylinder has 3 * 8 * 2 = 48 triangles for 8 sides, the lathe turns the two segments of its
    // profile through 6 sides for 2 * 6 * 2 = 24, and the extruded square has two caps of 2
    // triangles and four sides of 2, which makes 12.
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
        // The box lies around the origin, so a position also serves as the direction from the
        // centre, and its dot product with an outward normal is positive.
        const float d =
            v.position[0] * v.normal[0] + v.position[1] * v.normal[1] + v.position[2] * v.normal[2];
        EXPECT_GT(d, 0.0f);
    }
}

TEST_F(ModelWriterTest, PartsAndVariationsLoadWholeAndFromTheirTwoRegions) {
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddPart("shell", rmwrite::Box(1, 1, 1), "LitStatic", "shell"));
    ASSERT_TRUE(writer.AddPart("glass", rmwrite::Cylinder(0.5f, 1, 6), "Glass", "visor"));
    // AddPart refuses a skinned method, which needs bones, and a method name the set lacks.
    // Neither leaves a part behind: the model below still has two.
    EXPECT_FALSE(writer.AddPart("skin", rmwrite::Box(1, 1, 1), "Skinned", "skin"));
    EXPECT_FALSE(writer.AddPart("none", rmwrite::Box(1, 1, 1), "NoSuchMethod", "x"));

    // Declared before the model that is built over its memory, and so destroyed after it.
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
        // Each new object takes the model's next variation, so the second gets 1. Both draw the
        // box's 12 triangles and then the cylinder's 3 * 6 * 2 = 36, in the order the parts were
        // added.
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

TEST_F(ModelWriterTest, CapsulesLieAroundTheirBonesOnAPaletteEntryEach) {
    rmwrite::CapsuleBone a, b, c;
    a.bone = 4;
    a.end[0] = 2; // along x
    a.end[1] = 0;
    a.radius = 0.5f;
    b.bone = 9;
    b.start[1] = 1;
    b.end[2] = 3; // slanted
    b.radius = 0.25f;
    c = a; // a second capsule on bone 4 shares its entry
    c.start[1] = c.end[1] = 5;
    // The vertices come capsule by capsule in equal shares, which lets the loop below tell the
    // capsule from the index alone. The palette lists each bone once: a and c use entry 0, b uses
    // entry 1.
    const rmwrite::SkinMesh skin = rmwrite::CapsuleSkin({a, b, c}, 8);
    ASSERT_EQ(skin.palette, (std::vector<int>{4, 9}));
    ASSERT_EQ(skin.uvs.size(), skin.vertices.size());
    ASSERT_EQ(skin.vertices.size() % 3, 0u);
    const std::size_t each = skin.vertices.size() / 3;
    for (std::size_t i = 0; i < skin.vertices.size(); ++i) {
        const rmwrite::CapsuleBone& bone = i < each ? a : i < 2 * each ? b : c;
        const rmwrite::SkinVertex& v = skin.vertices[i];
        EXPECT_EQ(v.palette, i < each || i >= 2 * each ? 0u : 1u) << i;
        // Distance from the bone's segment: the radius (the facets cut
        // inside it a little).
        float d[3], axis[3], t = 0, length2 = 0;
        for (int k = 0; k < 3; ++k) {
            axis[k] = bone.end[k] - bone.start[k];
            d[k] = v.position[k] - bone.start[k];
            t += d[k] * axis[k];
            length2 += axis[k] * axis[k];
        }
        // t is the vertex's place along the bone, clamped so that the round ends are measured from
        // the nearer end point. On a segment from x = 0 to 2, a vertex at x = 2.5 gives t = 5 / 4,
        // clamped to 1, and a distance of 0.5.
        t = std::fmin(std::fmax(t / length2, 0.0f), 1.0f);
        float distance2 = 0;
        for (int k = 0; k < 3; ++k)
            distance2 += (d[k] - t * axis[k]) * (d[k] - t * axis[k]);
        EXPECT_NEAR(std::sqrt(distance2), bone.radius, 1e-4f) << i;
    }
    // Twenty-one bones do not fit the palette; a capsule needs a length.
    std::vector<rmwrite::CapsuleBone> many(21, a);
    // Each copy gets its own bone, since capsules on one bone would share a single entry. Too many
    // bones give an empty mesh, not one cut short at the limit.
    for (int i = 0; i < 21; ++i)
        many[std::size_t(i)].bone = i;
    EXPECT_TRUE(rmwrite::CapsuleSkin(many, 4).vertices.empty());
    many.resize(20);
    EXPECT_EQ(rmwrite::CapsuleSkin(many, 4).palette.size(), 20u);
    rmwrite::CapsuleBone point = a;
    point.end[0] = point.start[0];
    point.end[1] = point.start[1];
    EXPECT_TRUE(rmwrite::CapsuleSkin({point}, 4).vertices.empty());
}

TEST_F(ModelWriterTest, SkinsAreRefusedOutsideTheirMethodsAndBoneLimits) {
    rmwrite::CapsuleBone arm;
    arm.bone = 3;
    const rmwrite::SkinMesh skin = rmwrite::CapsuleSkin({arm}, 6);
    rmwrite::SkinMesh stray = skin;
    stray.vertices[0].palette = 1; // an entry the palette lacks
    // The bone count is the size of the bone block. Bone 3 needs at least 4, since a block of 3
    // holds only bones 0 to 2; 64 is accepted and 65 is not. The stray mesh names palette entry 1
    // where the palette has only entry 0.
    const struct {
        const char* what;
        // Held by reference: skin and stray are declared before the table, and the empty mesh is a
        // temporary that brace initialisation keeps alive as long as the table itself.
        const rmwrite::SkinMesh& skin;
        int bones;
        const char* method;
        bool added;
    } cases[] = {
        {"skinned", skin, 4, "Skinned", true},
        {"shadow", skin, 64, "SkinnedShadow", true},
        {"static method", skin, 4, "LitStatic", false},
        {"bone beyond the block", skin, 3, "Skinned", false},
        {"65 bones", skin, 65, "Skinned", false},
        {"no skin", rmwrite::SkinMesh{}, 4, "Skinned", false},
        {"stray palette entry", stray, 4, "Skinned", false},
    };
    for (const auto& c : cases) {
        rmwrite::ModelWriter writer;
        EXPECT_EQ(writer.AddSkin("arm", c.skin, c.bones, c.method, "skin"), c.added) << c.what;
    }
}

TEST_F(ModelWriterTest, APosedSkinWritesItsFiguresMatricesIntoEachVariationsBones) {
    // One figure serves both methods, so each pass ends by bending it straight again; the image,
    // the model and its two objects are new each time.
    SkinFigure figure;
    ASSERT_TRUE(figure.Start()) << Printed();
    for (const char* method : {"Skinned", "SkinnedShadow"}) {
        SCOPED_TRACE(method);
        rmwrite::ModelWriter writer;
        rmwrite::CapsuleBone arm;
        arm.bone = 1;
        ASSERT_TRUE(writer.AddSkin("body", rmwrite::CapsuleSkin({arm}, 6), 2, method, "skin"));
        ArenaBytes image(writer.Write("figure", 2));
        CRenderFastModel model("figure", image.data(), int(image.size()), false);
        RenderSkin first(&model, &figure.skeleton, 0), second(&model, &figure.skeleton, 0);
        ASSERT_EQ(first.partCount, 1) << Printed();
        ASSERT_EQ(second.variation, 1);
        auto* bones = static_cast<const CFMatrix4*>(first.FindPartSymbol("BoneMatrices"));
        auto* others = static_cast<const CFMatrix4*>(second.FindPartSymbol("BoneMatrices"));
        ASSERT_NE(bones, nullptr);
        ASSERT_NE(others, bones) << "each variation its own block";
        EXPECT_EQ(bones[1].m[3][1], 0.0f) << "identity before any pose";

        figure.Bend(1.0f);
        // Read after the bend and before the draws, so only the drawing lies between these values
        // and the comparison at the end.
        const float counter = float(figure.Part()->GetPoseCounter());
        const float sampled = figure.Part()->GetSampleTime();
        // Seven rings of six quads: 84 triangles, over the capsule's
        // distinct corners (each transformed once), not three a triangle.
        const rmwrite::SkinMesh mesh = rmwrite::CapsuleSkin({arm}, 6);
        // Counts the distinct corners to predict the size of the indexed vertex list. Two corners
        // are one if the first 32 bytes of the vertex match bit for bit and their texture
        // coordinates print alike, so a seam with the same position but other coordinates stays
        // split.
        std::set<std::string> corners;
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
            corners.insert(std::string(reinterpret_cast<const char*>(&mesh.vertices[i]), 32) +
                           std::to_string(mesh.uvs[i].first) + "," +
                           std::to_string(mesh.uvs[i].second));
        ASSERT_LT(corners.size(), mesh.vertices.size());
        // Drawn clears the log each time, so the second frame has to send the palette itself and
        // cannot pass on the first frame's line.
        for (int frame = 0; frame < 2; ++frame) {
            std::vector<int> vertices;
            EXPECT_EQ(Drawn(first, &vertices), std::vector<int>{84});
            EXPECT_EQ(vertices, std::vector<int>{int(corners.size())});
            EXPECT_EQ(CountPrefix("SetVertexShaderConstant 16 4"), 1) << "the palette, every frame";
        }
        // The skin buffer's matrices for the figure, as the item reads them.
        const CFMatrix4* skin = CSkeleton::GetSkinBuffer();
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(std::memcmp(bones, skin, 2 * sizeof(CFMatrix4)), 0);
        // m[0][1] lies off the diagonal: 0 in the identity, not 0 once the bone is turned. The
        // second object shares the skeleton but was never drawn, so its own block still holds the
        // identity.
        EXPECT_NE(bones[1].m[0][1], 0.0f) << "the arm is turned";
        EXPECT_EQ(others[1].m[0][1], 0.0f) << "the other object was not drawn";
        // The display path leaves the figure's animation state alone.
        EXPECT_EQ(float(figure.Part()->GetPoseCounter()), counter);
        EXPECT_EQ(figure.Part()->GetSampleTime(), sampled);
        figure.Bend(0.0f);
    }
    EXPECT_EQ(Printed().find("unresolved"), std::string::npos) << Printed();
}

// A body and a panel on the arm, each a skinned part with its own bone
// block: a posed skin writes the pose into both before it draws, so that the
// panel moves with the arm (a body's number panels, a goalie's mask).
TEST_F(ModelWriterTest, APosedSkinWritesEverySkinnedPartsBoneBlock) {
    SkinFigure figure;
    ASSERT_TRUE(figure.Start()) << Printed();
    rmwrite::ModelWriter writer;
    rmwrite::CapsuleBone arm;
    arm.bone = 1;
    ASSERT_TRUE(writer.AddSkin("body", rmwrite::CapsuleSkin({arm}, 6), 2, "Skinned", "skin"));
    ASSERT_TRUE(writer.AddSkin("panel", rmwrite::CapsuleSkin({arm}, 4), 2, "Skinned", "panel"));
    ArenaBytes image(writer.Write("figure", 1));
    CRenderFastModel model("figure", image.data(), int(image.size()), false);
    RenderSkin skin(&model, &figure.skeleton, 0);
    // With two skinned parts, each block is found by the block's name, a dot and the part's name.
    const CFMatrix4* blocks[2] = {
        static_cast<const CFMatrix4*>(skin.FindPartSymbol("BoneMatrices.body")),
        static_cast<const CFMatrix4*>(skin.FindPartSymbol("BoneMatrices.panel"))};
    ASSERT_NE(blocks[0], nullptr);
    ASSERT_NE(blocks[1], nullptr);
    ASSERT_NE(blocks[0], blocks[1]);
    figure.Bend(1.0f);
    // No draw follows, so the update alone has to fill both blocks.
    skin.UpdatePose();
    for (const CFMatrix4* bones : blocks) {
        EXPECT_NE(bones[1].m[0][1], 0.0f) << "the arm is turned";
        // The body's matrix is the reference: the first pass compares it with itself, and the
        // second holds the panel's to the same bits.
        EXPECT_EQ(std::memcmp(&bones[1], &blocks[0][1], sizeof(CFMatrix4)), 0);
    }
    figure.Bend(0.0f);
}

TEST_F(ModelWriterTest, PatchesRewriteTheirWordBeforeEveryDraw) {
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddPart("shell", rmwrite::Box(1, 1, 1), "LitStatic", "shell"));
    // A patch names a part, a block in it, a byte offset and a 32-bit word. Float 24 of the light
    // is at byte 96, and 0x3F000000 is 0.5. Refused are an offset past the block, one that is not
    // a multiple of four, and a part that was never added, such as the lid.
    const std::uint32_t cull = offsetof(ZQGL::GeoPrimState, cullEnable);
    ASSERT_TRUE(writer.AddPatch("shell", "GeoPrimState", cull, 1));
    ASSERT_TRUE(writer.AddPatch("shell", "Light", 24 * 4, 0x3F000000)); // material red 0.5
    EXPECT_FALSE(writer.AddPatch("shell", "Light", 112, 0)) << "past the block";
    EXPECT_FALSE(writer.AddPatch("shell", "Light", 2, 0)) << "not a word";
    EXPECT_FALSE(writer.AddPatch("shell", "IrradLight", 0, 0));
    EXPECT_FALSE(writer.AddPatch("lid", "Light", 0, 0));
    ArenaBytes image(writer.Write("crate"));
    CRenderFastModel model("crate", image.data(), int(image.size()), false);
    CRenderObjFastModel crate(&model);
    ASSERT_EQ(crate.partCount, 1) << Printed();
    auto* light = static_cast<float*>(crate.FindPartSymbol("Light"));
    auto* state = static_cast<std::uint8_t*>(crate.FindPartSymbol("GeoPrimState"));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state[cull], 0);
    // White sets light[24] to 1.0, so the 0.5 read after the draw can only come from the patch,
    // while light[25] has no patch and keeps its 1.0. The colour must be set before the draw; set
    // afterwards, it would stand until the next one.
    crate.SetColour(0, 0xFFFFFFFF); // what the object set is written over at the draw
    EXPECT_EQ(light[24], 1.0f);
    EXPECT_EQ(Drawn(crate), std::vector<int>{12});
    EXPECT_EQ(light[24], 0.5f);
    EXPECT_EQ(light[25], 1.0f) << "one word only";
    EXPECT_EQ(state[cull], 1) << "culling on, whatever the layer's states gave";
}

// An instanced part names its cell offset and colour scale where instance
// groups bind them, and starts with its material: a group's draw runs the
// items without patches.
TEST_F(ModelWriterTest, AnInstancedPartDrawsEachInstancesOffsetAndColour) {
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddPart("figure", rmwrite::Box(1, 1, 1), "Instanced", "CRWD"));
    for (std::uint32_t offset = 96; offset < 112; offset += 4)
        ASSERT_TRUE(writer.AddPatch("figure", "Light", offset, 0x3F000000u)); // material 0.5
    ArenaBytes image(writer.Write("crowd"));
    CRenderFastModel model("crowd", image.data(), int(image.size()), false);
    ZQGL::Model* m = model.GetFirstModel();
    ASSERT_NE(m, nullptr) << Printed();
    ZQGL::InstanceGroup group;
    group.SetupVariables(m);
    const CFMatrix4 matrices[2] = {g_IdentityMatrix, g_IdentityMatrix};
    // Thirds have no exact float, so the memcmp below passes only if the values reach the device
    // bit for bit.
    const CFVector4 offsets[2] = {CFVector4(1.0f / 3, 0.5f, 0, 0), CFVector4(2.0f / 3, 0, 0, 0)};
    const CFVector4 colours[2] = {CFVector4(1, 1, 1, 1), CFVector4(0.25f, 0.5f, 0.75f, 1)};
    group.SetVariable("InstanceMatrices", matrices, 0);
    group.SetVariable("Coordinate4::UVOffset", offsets, 0, sizeof(CFVector4));
    group.SetVariable("Coordinate4::ColourScale", colours, 0, sizeof(CFVector4));
    // Draw(i, 1) draws instance i alone. A register keeps only the last value written, so one draw
    // of both instances could leave just the second one's to read.
    for (int i = 0; i < 2; ++i) {
        group.Draw(i, 1);
        EXPECT_EQ(group.drawnCount, 1) << i;
        EXPECT_EQ(gfx->vertexConstants[10][0], 0.5f) << "the material, unpatched";
        EXPECT_EQ(std::memcmp(gfx->vertexConstants[11], &colours[i], 16), 0) << i;
        EXPECT_EQ(std::memcmp(gfx->vertexConstants[12], &offsets[i], 16), 0) << i;
    }
}

// Every part of an instanced model has its own colour and offset under the
// shared names: a group binds them all, so each part draws each instance's
// values (drawn one part at a time to read what the device got).
TEST_F(ModelWriterTest, EveryInstancedPartTakesTheGroupsValues) {
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddPart("body", rmwrite::Box(1, 1, 1), "Instanced", "CRWD"));
    ASSERT_TRUE(writer.AddPart("head", rmwrite::Cylinder(0.5f, 1, 6), "Instanced", "CRWD"));
    ArenaBytes image(writer.Write("spectator"));
    CRenderFastModel model("spectator", image.data(), int(image.size()), false);
    ZQGL::Model* m = model.GetFirstModel();
    ASSERT_NE(m, nullptr) << Printed();
    ASSERT_EQ(m->GetPartCount(), 2);
    ZQGL::InstanceGroup group;
    group.SetupVariables(m);
    const CFMatrix4 matrices[2] = {g_IdentityMatrix, g_IdentityMatrix};
    const CFVector4 offsets[2] = {CFVector4(1.0f / 3, 0.5f, 0, 0), CFVector4(2.0f / 3, 0, 0, 0)};
    const CFVector4 colours[2] = {CFVector4(0.5f, 0.25f, 1, 1), CFVector4(0.25f, 0.5f, 0.75f, 1)};
    group.SetVariable("InstanceMatrices", matrices, 0);
    group.SetVariable("Coordinate4::UVOffset", offsets, 0, sizeof(CFVector4));
    group.SetVariable("Coordinate4::ColourScale", colours, 0, sizeof(CFVector4));
    // FindPart gives the part's record, whose byte 2 turns its drawing on or off. One part is on
    // at a time, because both write the same registers and the later one would hide the other.
    std::uint8_t* enabled[2] = {m->FindPart("body"), m->FindPart("head")};
    ASSERT_NE(enabled[0], nullptr);
    ASSERT_NE(enabled[1], nullptr);
    for (int part = 0; part < 2; ++part) {
        enabled[0][2] = part == 0;
        enabled[1][2] = part == 1;
        for (int i = 0; i < 2; ++i) {
            // 32 bytes cover registers 11 and 12, four floats each. Clearing them before each draw
            // keeps values left by the other part from passing the checks.
            std::memset(gfx->vertexConstants[11], 0, 32);
            group.Draw(i, 1);
            EXPECT_EQ(group.drawnCount, 1);
            EXPECT_EQ(std::memcmp(gfx->vertexConstants[11], &colours[i], 16), 0)
                << "part " << part << ", instance " << i;
            EXPECT_EQ(std::memcmp(gfx->vertexConstants[12], &offsets[i], 16), 0)
                << "part " << part << ", instance " << i;
        }
    }
}

// A part with a pose per frame: its vertices equal in every frame are
// welded (a box's 36 corners to about 24, each face's own), and an
// instance's copy index draws that frame's copy of them from the group's
// merged buffer. Frames that cannot be one stream are refused.
TEST_F(ModelWriterTest, AFramedPartDrawsTheFrameItsInstancePicks) {
    std::vector<rmwrite::Mesh> frames;
    // The frames differ only by 0, 10 and 20 in y, so their corners match in number and order and
    // can be stored as copies in one stream.
    for (int k = 0; k < 3; ++k)
        frames.push_back(rmwrite::Box(1, 1, 1).Translate(0, float(10 * k), 0));
    rmwrite::ModelWriter writer;
    ASSERT_TRUE(writer.AddFramedPart("figure", frames, "Instanced", "CRWD"));
    ArenaBytes image(writer.Write("crowd"));
    CRenderFastModel model("crowd", image.data(), int(image.size()), false);
    ZQGL::Model* m = model.GetFirstModel();
    ASSERT_NE(m, nullptr) << Printed();
    EXPECT_EQ(m->copyCount, 3);
    ZQGL::InstanceGroup group;
    group.Setup(m, 0);
    const CFMatrix4 matrices[3] = {g_IdentityMatrix, g_IdentityMatrix, g_IdentityMatrix};
    // The last field is the copy index. Its order 2, 0, 1 differs from the instance order, so a
    // base taken from the instance number would fail. With 24 welded vertices a frame, the bases
    // are 48, 0 and 24.
    const ZQGL::InstanceState states[3] = {{1, 0, 2}, {1, 0, 0}, {1, 0, 1}};
    group.SetVariable("InstanceMatrices", matrices, 0);
    group.SetVariable("InstanceStates", states, 0);
    for (int i = 0; i < 3; ++i) {
        gfx->log.clear();
        group.Draw(i, 1);
        // Each line read in full adds 1 to seen, so one SetIndices and one indexed draw make 2.
        // The width in %63s leaves room for the terminator in name.
        unsigned base = 0, type = 0, minIndex = 0, vertices = 0, start = 0, triangles = 0, seen = 0;
        char name[64];
        for (const std::string& line : gfx->log) {
            seen += std::sscanf(line.c_str(), "SetIndices %63s %u", name, &base) == 2;
            seen += std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type,
                                &minIndex, &vertices, &start, &triangles) == 5;
        }
        ASSERT_EQ(seen, 2u) << i;
        EXPECT_EQ(triangles, 12u) << i;
        EXPECT_LT(vertices, 36u) << "welded";
        // The frame's copy, one welded box after another in the merged buffer.
        EXPECT_EQ(base, vertices * states[i].copyIndex) << i;
    }

    std::vector<rmwrite::Mesh> uneven = frames;
    uneven[2] = rmwrite::Cylinder(1, 1, 6);
    // Each case has one reason to fail. A box has 36 vertices and the cylinder 3 * 6 * 2 * 3 =
    // 108, so they cannot be copies of one stream; the 1025 frames are all equal and fail on their
    // number alone.
    const struct {
        const char* what;
        std::vector<rmwrite::Mesh> frames;
    } refused[] = {
        {"no frames", {}},
        {"frames of different vertex counts", uneven},
        {"more frames than copies", std::vector<rmwrite::Mesh>(1025, frames[0])},
    };
    for (const auto& c : refused) {
        rmwrite::ModelWriter w;
        EXPECT_FALSE(w.AddFramedPart("figure", c.frames, "Instanced", "CRWD")) << c.what;
    }
}

} // namespace
