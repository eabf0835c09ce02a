// Shape files: building every chunk kind, names, clones, and refusing
// malformed images.
#include "fixture.h"
#include "gldwrite/gldwrite.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/shapefile.h"
#include "lib/platform/files/viv.h"
#include "support/report_capture.h"

#include <cstring>
#include <map>
#include <string>

namespace geomtest {
namespace {

using namespace gldwrite;

// The player skeleton's bones as the animation runtime would answer.
class FakeBones final : public IBoneLookup {
public:
    int FindBone(const char* name) const override {
        const auto& names = SampleBones();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int(i);
        return -1;
    }
};

class ShapeFileTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        SetBoneLookup(&bones);
    }
    void TearDown() override {
        SetBoneLookup(nullptr);
        GeomTest::TearDown();
    }
    CGeomShape* Load(const Bytes& image, int share = 1) {
        CGeomShape* s = GeomLib()->LoadShapes(image.data(), std::uint32_t(image.size()), share,
                                              BODYCOLL_ResolveName);
        if (s)
            Own(s);
        return s;
    }
    FakeBones bones;
};

TEST_F(ShapeFileTest, ResolverTables) {
    struct Part {
        const char* name;
        int id;
        bool found;
    } parts[] = {{"_helmet", 0, true},    {"_mask", 1, true},        {"_cage", 1, true},
                 {"_leftpost", 35, true}, {"_rightpost", 35, true},  {"_trapBack", 33, true},
                 {"_trapPalm", 32, true}, {"_outsidenet", 38, true}, {"_Mask", -1, false},
                 {"", -1, false}};
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        int id = 99;
        EXPECT_EQ(BODYCOLL_ResolveName(2, p.name, &id, nullptr), p.found);
        EXPECT_EQ(id, p.id);
    }
    const CMaterial* m = nullptr;
    EXPECT_TRUE(BODYCOLL_ResolveName(1, "NetMesh", nullptr, &m));
    EXPECT_STREQ(m->name, "NetMesh");
    EXPECT_FLOAT_EQ(m->friction, 0.3f);
    EXPECT_FLOAT_EQ(m->restitution, 0.06f);
    EXPECT_TRUE(BODYCOLL_ResolveName(1, "netmesh", nullptr, &m));
    EXPECT_STREQ(m->name, "test");
    EXPECT_FLOAT_EQ(m->friction, 0.05f);
    EXPECT_FLOAT_EQ(m->restitution, 0.02f);
    EXPECT_STREQ(CollisionMaterials()[26].name, "NetBottom");
    int bone = 0;
    EXPECT_TRUE(BODYCOLL_ResolveName(0, "head", &bone, nullptr));
    EXPECT_EQ(bone, 3);
    EXPECT_FALSE(BODYCOLL_ResolveName(0, "tail", &bone, nullptr));
    EXPECT_FALSE(BODYCOLL_ResolveName(3, "head", &bone, nullptr));
}

TEST_F(ShapeFileTest, EveryChunkKindBuildsAndTheImageStaysAsItWas) {
    const Chunk root =
        Skeleton("player", {"pelvis", "head", "l_hand", "r_hand", "spine"},
                 {gldwrite::Cone("_hips", "MediumPadding", {0, 0, 0}, {0, 1, 0}, 10, 2, 3),
                  Group("grp", {gldwrite::Box("_mask", "Cage", {0, 1, 0}, {1, 2, 3}),
                                MeshChunk("_rightpost", "NetBar", CubeMesh(1, 1, 1))}),
                  MeshChunk("_trapBack", "Trapper", CubeMesh(1, 1, 1), true),
                  SphereMesh("_trapPalm", "Glove", Spheres("_trapPalm", "Glove", {{0, 0, 0, 1}}),
                             MeshChunk("_trapMesh", "Glove", CubeMesh(1, 1, 1))),
                  Spheres("nothing", "Unknown", {{0, 0, 0, 1}, {1, 2, 3, 0.5f}})});
    const Bytes image = Build(root);
    const Bytes before = image;
    CGeomShape* s = Load(image);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(image, before);

    ASSERT_EQ(s->type, GEOM_SKELETON);
    CGeomSkeleton& k = *static_cast<CGeomSkeleton*>(s);
    ASSERT_EQ(k.count, 5);
    const std::uint8_t types[] = {GEOM_CONE, GEOM_GROUP, GEOM_MESH, GEOM_SPHEREMESH,
                                  GEOM_SPHEREGROUP};
    const int boneIndex[] = {1, 3, 4, 5, 2};
    const std::uint8_t partIds[] = {4, 255, 33, 32, 255};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(k.bones[i].shape->type, types[i]);
        EXPECT_EQ(k.bones[i].bone, boneIndex[i]);
        EXPECT_EQ(k.bones[i].shape->partId, partIds[i]);
        EXPECT_EQ(k.bones[i].shape->parent, s);
    }
    EXPECT_STREQ(k.bones[0].shape->name, "_hips");
    EXPECT_STREQ(k.bones[0].shape->material->name, "MediumPadding");
    EXPECT_STREQ(k.bones[4].shape->material->name, "test");

    CGeomGroup& g = *static_cast<CGeomGroup*>(k.bones[1].shape);
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.children[0]->type, GEOM_OBB);
    EXPECT_EQ(g.children[0]->partId, 1);
    EXPECT_EQ(g.children[1]->partId, 35);
    CGeomOBB& box = *static_cast<CGeomOBB*>(g.children[0]);
    EXPECT_FLOAT_EQ(box.half.z, 3.0f);
    EXPECT_FLOAT_EQ(box.frame.m[3][1], 1.0f);
    ASSERT_NE(box.inner, nullptr);
    EXPECT_EQ(box.inner->type, GEOM_MESH);
    EXPECT_EQ(box.inner->parent, nullptr);

    CGeomSphereGroup& sg = *static_cast<CGeomSphereGroup*>(k.bones[4].shape);
    ASSERT_EQ(sg.count, 2);
    EXPECT_FLOAT_EQ(sg.spheres[1].centre.z, 3.0f);
    EXPECT_FLOAT_EQ(sg.spheres[1].radius, 0.5f);
    EXPECT_STREQ(sg.spheres[1].material->name, "test");

    // Placed twice at build: the previous state equals the current one.
    CGeomCone& cone = *static_cast<CGeomCone*>(k.bones[0].shape);
    EXPECT_FLOAT_EQ(cone.worldEnd.y, 10.0f);
    EXPECT_FLOAT_EQ(box.prevWorldFrame.m[3][1], box.worldFrame.m[3][1]);
}

TEST_F(ShapeFileTest, MeshFacesCarryTheChunkMaterialHullFacesTheirOwn) {
    const std::vector<std::string> faces = {"Ice", "Glass", "Boards", "Puck", "Skate", "Helmet"};
    for (bool hull : {false, true}) {
        SCOPED_TRACE(hull ? "HULL" : "MESH");
        CGeomShape* m = Load(Build(MeshChunk("_chest", "NetBar", CubeMesh(1, 1, 1, faces), hull)));
        ASSERT_NE(m, nullptr);
        // Face 1 is the -x face, face 2 the +y face.
        CContact* side = Ray({-10, 0, 0, 1}, {1, 0, 0, 0}, 0.5f, 20)->Collide(m, &list);
        ASSERT_NE(side, nullptr);
        EXPECT_STREQ(side->materialB->name, hull ? "Glass" : "NetBar");
        list.Release();
        CContact* top = Ray({0, 10, 0, 1}, {0, -1, 0, 0}, 0.5f, 20)->Collide(m, &list);
        ASSERT_NE(top, nullptr);
        EXPECT_STREQ(top->materialB->name, hull ? "Boards" : "NetBar");
        list.Release();
    }
}

TEST_F(ShapeFileTest, ClonesShareUniformArraysAndOwnStretchedOnes) {
    CGeomMesh* m = static_cast<CGeomMesh*>(Load(Build(MeshChunk("m", "Ice", CubeMesh(1, 1, 1)))));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->block->refs, 1);
    CGeomMesh* twice = Own(static_cast<CGeomMesh*>(m->Clone({2, 2, 2})));
    EXPECT_EQ(twice->vertices, m->vertices);
    EXPECT_EQ(twice->planes, m->planes);
    EXPECT_EQ(twice->ownsArrays, 0);
    EXPECT_EQ(m->block->refs, 2);
    CGeomMesh* tall = Own(static_cast<CGeomMesh*>(m->Clone({1, 2, 1})));
    EXPECT_NE(tall->vertices, m->vertices);
    EXPECT_EQ(tall->ownsArrays, 1);
    EXPECT_EQ(m->block->refs, 3);
    for (int i = 0; i < tall->planeCount; ++i) {
        const CFPlane& p = tall->planes[i];
        EXPECT_NEAR(p.n.x * p.n.x + p.n.y * p.n.y + p.n.z * p.n.z, 1.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(tall->planes[2].d, -2.0f); // the +y face moved out to 2
    EXPECT_FLOAT_EQ(tall->localBox[4], 2.0f);
    std::erase(owned, tall);
    delete tall;
    EXPECT_EQ(m->block->refs, 2);
}

TEST_F(ShapeFileTest, GroupAndSkeletonClonesCopyTheTree) {
    CGeomShape* s = Load(
        Build(Skeleton("k", {"head", "tail"},
                       {Group("g", {gldwrite::Cone("_cage", "Cage", {0, 1, 0}, {0, 1, 0}, 4, 1, 2),
                                    gldwrite::Box("b", "Ice", {0, 2, 0}, {1, 2, 3})}),
                        Spheres("s", "Ice", {{0, 0, 0, 1}})})));
    ASSERT_NE(s, nullptr);
    auto* k = static_cast<CGeomSkeleton*>(s);
    EXPECT_EQ(k->bones[1].bone, -1); // "tail" is no bone of the skeleton
    auto* copy = Own(static_cast<CGeomSkeleton*>(s->Clone({2, 3, 4})));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bones[0].bone, 3);
    EXPECT_EQ(copy->bones[1].bone, -1);
    EXPECT_NE(copy->bones, k->bones);
    auto* g = static_cast<CGeomGroup*>(copy->bones[0].shape);
    EXPECT_EQ(g->parent, copy);
    auto* cone = static_cast<CGeomCone*>(g->children[0]);
    EXPECT_EQ(cone->parent, g);
    EXPECT_FLOAT_EQ(cone->base.y, 2.0f);
    EXPECT_FLOAT_EQ(cone->length, 8.0f);
    EXPECT_FLOAT_EQ(cone->endRadius, 6.0f);
    EXPECT_EQ(cone->partId, 1);
    auto* box = static_cast<CGeomOBB*>(g->children[1]);
    EXPECT_FLOAT_EQ(box->half.y, 6.0f);
    EXPECT_FLOAT_EQ(box->frame.m[3][1], 4.0f);
    ASSERT_NE(box->inner, nullptr);
    auto* spheres = static_cast<CGeomSphereGroup*>(copy->bones[1].shape);
    EXPECT_FLOAT_EQ(spheres->spheres[0].radius, 2.0f);
    EXPECT_EQ(spheres->block, static_cast<CGeomSphereGroup*>(k->bones[1].shape)->block);
}

TEST_F(ShapeFileTest, TheNineTemplatesLoadFromTheArchive) {
    const Bytes viv = SampleArchive();
    const char* names[] = {"player-body.gld",     "player-stick.gld",    "goalie-body.gld",
                           "goalie-stick.gld",    "goalie-lblocker.gld", "goalie-rblocker.gld",
                           "goalie-ltrapper.gld", "goalie-rtrapper.gld", "net.gld"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::uint32_t offset = 0, size = 0;
        ASSERT_NE(VIV_find(viv.data(), std::uint32_t(viv.size()), name, 0, &offset, &size),
                  nullptr);
        const Bytes member(viv.begin() + offset, viv.begin() + offset + size);
        CGeomShape* s = Load(member);
        ASSERT_NE(s, nullptr);
        if (s->type == GEOM_SKELETON) {
            auto* k = static_cast<CGeomSkeleton*>(s);
            for (int i = 0; i < k->count; ++i)
                EXPECT_GE(k->bones[i].bone, 0);
        }
    }
}

// Malformed images: each is refused with a report and builds nothing.
class MalformedTest : public ShapeFileTest {};

Chunk Sample() {
    return Group("g", {gldwrite::Cone("_cage", "Cage", {0, 0, 0}, {0, 1, 0}, 4, 1, 2),
                       MeshChunk("m", "Ice", CubeMesh(1, 1, 1))});
}

TEST_F(MalformedTest, DamagedFieldsAreRefused) {
    Layout layout;
    const Bytes good = Build(Sample(), &layout);
    ASSERT_NE(Load(good), nullptr);
    const std::uint32_t group = layout.chunks[0], cone = layout.chunks[1], mesh = layout.chunks[2];
    const std::uint32_t meshBlock = mesh + 16;
    const std::uint32_t faces = mesh + bytewrite::Get32(good, meshBlock + 16);
    struct Case {
        const char* what;
        std::uint32_t at;
        std::uint32_t value;
        int width;
    } cases[] = {
        {"string table outside", 8, 0xFFFFFFF0u, 4},
        {"root outside", 12, 0x7FFFFFF0u, 4},
        {"root cut short", 12, std::uint32_t(good.size() - 8), 4},
        {"name outside the strings", group + 4, 0x00FFFFFFu, 4},
        {"unknown tag", cone, 0x58585858u, 4},
        {"child before the image", group + 20, 0x80000000u, 4},
        {"child reached twice", group + 24, cone - group, 4},
        {"group reaching itself", group + 24, 0, 4},
        {"children beyond the image", group + 16, 0x10000000u, 4},
        {"vertex count beyond the image", meshBlock + 4, 0x01000000u, 4},
        {"negative face count", meshBlock + 12, 0xFFFFFFFFu, 4},
        {"plane array outside", meshBlock + 32, 0xFFFFFF00u, 4},
        {"face plane out of range", faces + 36, 6, 2},
        {"face plane negative", faces + 36, 0xFFFF, 2},
        {"edges beyond the index array", faces + 38, 0x7FFF, 2},
        {"vertex index position outside", faces + 28, 0x40000000u, 4},
        {"NaN radius", cone + 44, 0x7FC00000u, 4},
        {"negative radius", cone + 48, 0xBF800000u, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        if (c.width == 4)
            bytewrite::Put32(bad, c.at, c.value);
        else
            bytewrite::Put16(bad, c.at, c.value);
        ReportCapture reports;
        EXPECT_EQ(Load(bad), nullptr);
        ASSERT_EQ(reports.texts().size(), 1u);
        EXPECT_EQ(reports.texts()[0].rfind("LoadShapes - ", 0), 0u) << reports.texts()[0];
    }
    // The tag that is none of the eight is named.
    Bytes bad = good;
    bytewrite::Put32(bad, cone, 0x58585858u);
    ReportCapture reports;
    EXPECT_EQ(Load(bad), nullptr);
    EXPECT_NE(reports.texts()[0].find("0x58585858"), std::string::npos);
}

// One chunk of an image builds alone, with the resolver the library keeps; a
// skeleton builds only as the root and a chunk outside the image not at all.
TEST_F(MalformedTest, OneChunkBuildsAloneWithTheKeptResolver) {
    Layout layout;
    const Bytes image = Build(Sample(), &layout);
    ASSERT_NE(Load(image), nullptr);
    const auto size = std::uint32_t(image.size());
    struct Case {
        std::uint32_t chunk;
        std::uint8_t type;
        const char* name;
    } cases[] = {{layout.chunks[1], GEOM_CONE, "_cage"}, {layout.chunks[2], GEOM_MESH, "m"}};
    for (const Case& c : cases) {
        CGeomShape* shape = GeomLib()->BuildShape(image.data(), size, c.chunk, 1);
        ASSERT_NE(shape, nullptr) << c.name;
        Own(shape);
        EXPECT_EQ(shape->type, c.type);
        EXPECT_STREQ(shape->name, c.name);
        EXPECT_EQ(shape->parent, nullptr);
        EXPECT_STREQ(shape->material->name, c.type == GEOM_CONE ? "Cage" : "Ice");
    }
    const Bytes skeleton = Build(
        Group("g", {Skeleton("k", {"head"}, {Spheres("s", "Ice", {{0, 0, 0, 1}})})}), &layout);
    ReportCapture reports;
    EXPECT_EQ(
        GeomLib()->BuildShape(skeleton.data(), std::uint32_t(skeleton.size()), layout.chunks[1], 1),
        nullptr);
    EXPECT_EQ(GeomLib()->BuildShape(image.data(), size, size, 1), nullptr);
    EXPECT_EQ(reports.texts().size(), 2u);
}

TEST_F(MalformedTest, IndicesAndTextsOutOfRange) {
    Mesh badVertex = CubeMesh(1, 1, 1);
    badVertex.faces[3].vertices[2] = 8;
    Mesh badEdge = CubeMesh(1, 1, 1);
    badEdge.faces[0].edgePlanes[1] = 6;
    Mesh negative = CubeMesh(1, 1, 1);
    negative.faces[5].vertices[0] = -1;
    for (const Mesh& m : {badVertex, badEdge, negative}) {
        ReportCapture reports;
        EXPECT_EQ(Load(Build(MeshChunk("m", "Ice", m, true))), nullptr);
        EXPECT_EQ(reports.texts().size(), 1u);
    }
    // A text that runs to the end of the image without a zero.
    Bytes open = Build(gldwrite::Cone("_cage", "Cage", {0, 0, 0}, {0, 1, 0}, 4, 1, 2));
    open.back() = 'x';
    ReportCapture reports;
    EXPECT_EQ(Load(open), nullptr);
    EXPECT_EQ(reports.texts().size(), 1u);
    // Shorter than a header.
    EXPECT_EQ(GeomLib()->LoadShapes(open.data(), 15, 1, BODYCOLL_ResolveName), nullptr);
    EXPECT_EQ(GeomLib()->LoadShapes(nullptr, 0, 1, BODYCOLL_ResolveName), nullptr);
}

TEST_F(MalformedTest, StructureRules) {
    Chunk deep = gldwrite::Cone("c", "Ice", {0, 0, 0}, {0, 1, 0}, 1, 1, 1);
    for (int i = 0; i < kGldMaxDepth + 1; ++i)
        deep = Group("g", {deep});
    Chunk okDepth = gldwrite::Cone("c", "Ice", {0, 0, 0}, {0, 1, 0}, 1, 1, 1);
    for (int i = 0; i < kGldMaxDepth; ++i)
        okDepth = Group("g", {okDepth});
    Chunk nestedSkeleton =
        Group("g", {Skeleton("k", {"head"}, {Spheres("s", "Ice", {{0, 0, 0, 1}})})});
    Chunk boxOverCone = gldwrite::Box("b", "Ice", {0, 0, 0}, {1, 1, 1});
    boxOverCone.children = {gldwrite::Cone("c", "Ice", {0, 0, 0}, {0, 1, 0}, 1, 1, 1)};
    Chunk sphereMeshSwapped = SphereMesh("sm", "Ice", MeshChunk("m", "Ice", CubeMesh(1, 1, 1)),
                                         Spheres("s", "Ice", {{0, 0, 0, 1}}));
    EXPECT_NE(Load(Build(okDepth)), nullptr);
    for (const Chunk* c : {&deep, &nestedSkeleton, &boxOverCone, &sphereMeshSwapped}) {
        ReportCapture reports;
        EXPECT_EQ(Load(Build(*c)), nullptr);
        EXPECT_EQ(reports.texts().size(), 1u);
    }
    EXPECT_EQ(GeomLib()->Used(), 0);
}

} // namespace
} // namespace geomtest

namespace geomtest {
namespace {

class CountingAllocator final : public IAllocator {
public:
    void* Alloc(std::size_t size, const char* tag) noexcept override {
        void* p = GamePoolAllocator().Alloc(size, tag);
        live += p ? 1 : 0;
        return p;
    }
    void Free(void* p) override {
        live -= p ? 1 : 0;
        GamePoolAllocator().Free(p);
    }
    int live = 0;
};

class ShapeMemoryTest : public GeomHeap {};

TEST_F(ShapeMemoryTest, BuildsClonesAndRefusalsReturnEveryBlock) {
    CountingAllocator counting;
    GeomLib()->Init(&counting, 16);
    ASSERT_EQ(counting.live, 1);
    for (const auto& [name, image] : gldwrite::SampleTemplates()) {
        SCOPED_TRACE(name);
        CGeomShape* s = GeomLib()->LoadShapes(image.data(), std::uint32_t(image.size()), 1,
                                              BODYCOLL_ResolveName);
        ASSERT_NE(s, nullptr);
        CGeomShape* a = s->Clone({1, 1, 1});
        CGeomShape* b = s->Clone({1, 2, 1});
        delete a;
        delete s; // the clone keeps the shared blocks alive
        delete b;
        EXPECT_EQ(counting.live, 1);
    }
    // A file refused half-way frees what was built.
    gldwrite::Layout layout;
    gldwrite::Bytes bad = gldwrite::Build(
        gldwrite::Group("g", {gldwrite::MeshChunk("m", "Ice", gldwrite::CubeMesh(1, 1, 1)),
                              gldwrite::Cone("c", "Ice", {0, 0, 0}, {0, 1, 0}, 1, 1, 1)}),
        &layout);
    bytewrite::Put32(bad, layout.chunks[2], 0x58585858u);
    ReportCapture reports;
    EXPECT_EQ(GeomLib()->LoadShapes(bad.data(), std::uint32_t(bad.size()), 1, BODYCOLL_ResolveName),
              nullptr);
    EXPECT_EQ(counting.live, 1);
    CGeomLib::Shutdown();
    EXPECT_EQ(counting.live, 0);
}

} // namespace
} // namespace geomtest
