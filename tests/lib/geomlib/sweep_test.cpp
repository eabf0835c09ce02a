// Swept-sphere tests through the pair dispatch.
#include "fixture.h"
#include "gldwrite/gldwrite.h"
#include "lib/geomlib/pairtests.h"
#include "lib/geomlib/resolver.h"

#include <cmath>

namespace geomtest {
namespace {

constexpr CFVector4 kX{1, 0, 0, 0};

struct SphereCase {
    const char* what;
    CFVector4 start;
    CFVector4 dir;
    float length;
    bool hit;
    float key;
    float depth;
};

using RaySphereTest = GeomTest;

TEST_F(RaySphereTest, Cases) {
    const SphereCase cases[] = {
        {"overlapping at the start", {1.5f, 0, 0, 1}, kX, 20, true, 0.0f, 0.5f},
        {"reached at 8 of 20", {-10, 0, 0, 1}, kX, 20, true, 0.4f, 12.0f},
        {"reached only after the length", {-10, 0, 0, 1}, kX, 7.9f, false, 0, 0},
        {"behind the start", {-10, 0, 0, 1}, {-1, 0, 0, 0}, 20, false, 0, 0},
        {"passing beside", {-10, 2.01f, 0, 1}, kX, 20, false, 0, 0},
    };
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    for (const SphereCase& c : cases) {
        SCOPED_TRACE(c.what);
        CGeomRay* r = Ray(c.start, c.dir, 1, c.length);
        CContact* ct = r->Collide(s, &list);
        ASSERT_EQ(ct != nullptr, c.hit);
        if (ct) {
            EXPECT_FLOAT_EQ(ct->key, c.key);
            EXPECT_FLOAT_EQ(ct->depth, c.depth);
            EXPECT_EQ(ct->shapeA, r);
            EXPECT_EQ(ct->shapeB, s);
            EXPECT_FLOAT_EQ(ct->plane.n.x, c.start.x > 0 ? 1.0f : -1.0f);
            EXPECT_FLOAT_EQ(ct->point.x, c.start.x > 0 ? 1.0f : -1.0f);
        }
        list.Release();
    }
}

TEST_F(RaySphereTest, TheSwappedEntryReportsTheRayAsA) {
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    CGeomRay* r = Ray({-10, 0, 0, 1}, kX, 1, 20);
    CContact* ct = s->Collide(r, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->shapeA, r);
    EXPECT_EQ(ct->shapeB, s);
}

TEST_F(RaySphereTest, AStillSphereSweepsStraightDown) {
    CGeomSphere* s = Sphere({0, 5, 0, 1}, 1);
    s->Update();
    EXPECT_FLOAT_EQ(s->sweep.worldDirection.y, -1.0f);
    EXPECT_FLOAT_EQ(s->sweep.length, 0.0f);
    EXPECT_FLOAT_EQ(s->sweep.radius, 1.0f);
    // It still touches what it overlaps.
    CGeomSphere* other = Sphere({0, 6, 0, 1}, 1);
    EXPECT_NE(RaySphere(&s->sweep, other, &list), nullptr);
    EXPECT_EQ(list.head->key, 0.0f);
}

struct BoxCase {
    const char* what;
    CFVector4 start;
    float radius;
    float length;
    bool hit;
    float key;
};

using RayBoxTest = GeomTest;

TEST_F(RayBoxTest, Cases) {
    const BoxCase cases[] = {
        {"entering at 8", {-10, 0, 0, 1}, 1, 20, true, 8.0f / 21.0f},
        {"parallel inside the grown slab", {-10, 1.9f, 0, 1}, 1, 20, true, 8.0f / 21.0f},
        {"parallel outside the grown slab", {-10, 2.1f, 0, 1}, 1, 20, false, 0},
        {"entered between -r and 0", {-1.5f, 0, 0, 1}, 1, 20, false, 0},
        {"entered exactly at L + r", {-10, 0, 0, 1}, 1, 7, true, 1.0f},
        {"entered beyond L + r", {-10, 0, 0, 1}, 1, 6.9f, false, 0},
        {"starting deep inside", {0, 0, 0, 1}, 0.5f, 20, true, 0.0f},
    };
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1});
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Called directly: the dispatch's box test would prune the cases at
        // the far end.
        CGeomRay* r = Ray(c.start, kX, c.radius, c.length);
        CContact* ct = RayBox(r, b, &list);
        ASSERT_EQ(ct != nullptr, c.hit);
        if (ct) {
            EXPECT_FLOAT_EQ(ct->key, c.key);
            EXPECT_EQ(ct->shapeA, r);
        }
        list.Release();
    }
}

TEST_F(RayBoxTest, ContactFaces) {
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1});
    CContact* entry = Ray({-10, 0, 0, 1}, kX, 1, 20)->Collide(b, &list);
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ(entry->plane.n.x, -1.0f);
    EXPECT_FLOAT_EQ(entry->point.x, -1.0f);
    EXPECT_FLOAT_EQ(entry->depth, 12.0f); // end (10) + r past the face at -1
    CContact* deep = Ray({0, 0, 0, 1}, kX, 0.5f, 20)->Collide(b, &list);
    ASSERT_NE(deep, nullptr);
    EXPECT_FLOAT_EQ(deep->plane.n.x, 1.0f);
    EXPECT_EQ(deep->depth, kNoDepth);
}

TEST_F(RayBoxTest, ARotatedBoxIsEnteredThroughItsOwnFace) {
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1}, RotZ(0.7853982f));
    CContact* ct = Ray({-10, 0, 0, 1}, kX, 0, 20)->Collide(b, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_NEAR(ct->key, (10.0f - std::sqrt(2.0f)) / 20.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(ct->plane.n.x), 0.7071068f, 1e-5f);
}

using RayConeTest = GeomTest;

TEST_F(RayConeTest, ACylinderSideIsTheSweepAroundTheAxis) {
    CGeomCone* c = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, 2, 2);
    EXPECT_TRUE(c->IsCylinder());
    EXPECT_TRUE(std::isfinite(c->apex.x) && std::isfinite(c->apex.y) && std::isfinite(c->cosine));
    CContact* ct = Ray({-10, 5, 0, 1}, kX, 1, 20)->Collide(c, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_FLOAT_EQ(ct->key, 7.0f / 20.0f);
    EXPECT_FLOAT_EQ(ct->plane.n.x, -1.0f);
    EXPECT_FLOAT_EQ(ct->point.x, -2.0f);
    EXPECT_FLOAT_EQ(ct->point.y, 5.0f);
    EXPECT_EQ(ct->shapeB, c);
}

TEST_F(RayConeTest, CapsAnswerBeyondTheEnds) {
    CGeomCone* c = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, 2, 2);
    // From above: the base cap's contact lies inside and is refused, the end
    // cap's is kept.
    CContact* down = Ray({0, 20, 0, 1}, {0, -1, 0, 0}, 1, 30)->Collide(c, &list);
    ASSERT_NE(down, nullptr);
    EXPECT_FLOAT_EQ(down->key, 7.0f / 30.0f);
    EXPECT_FLOAT_EQ(down->point.y, 12.0f);
    EXPECT_EQ(list.count, 1);
    // Moving away from the base, beyond the cap's reach: nothing.
    EXPECT_EQ(Ray({0, -4, 0, 1}, {0, -1, 0, 0}, 1, 30)->Collide(c, &list), nullptr);
    EXPECT_EQ(GeomLib()->Used(), 1);
}

TEST_F(RayConeTest, TaperedSidesMeetTheOffsetSurface) {
    // Radius 2 at height 5 either way up; the surface leans by 0.2 per unit.
    const float t = 10.0f - (2.0f + 0.5f * std::sqrt(1.04f));
    for (int flip = 0; flip < 2; ++flip) {
        SCOPED_TRACE(flip ? "narrowing" : "widening");
        CGeomCone* c = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, flip ? 3.0f : 1.0f, flip ? 1.0f : 3.0f);
        CContact* ct = Ray({-10, 5, 0, 1}, kX, 0.5f, 20)->Collide(c, &list);
        ASSERT_NE(ct, nullptr);
        EXPECT_NEAR(ct->key, t / 20.0f, 1e-5f);
        EXPECT_NEAR(ct->plane.n.x, -1.0f / std::sqrt(1.04f), 1e-5f);
        EXPECT_NEAR(ct->plane.n.y, (flip ? 0.2f : -0.2f) / std::sqrt(1.04f), 1e-5f);
        EXPECT_FALSE(std::isnan(ct->depth));
        list.Release();
    }
}

// A cube mesh of half size 1 from a shape file, with the game's resolver.
class RayMeshTest : public GeomTest {
protected:
    CGeomMesh* CubeMesh(bool hull = false, std::vector<std::string> materials = {}) {
        image = gldwrite::Build(
            gldwrite::MeshChunk("_chest", "Glass", gldwrite::CubeMesh(1, 1, 1, materials), hull));
        CGeomShape* s = GeomLib()->LoadShapes(image.data(), std::uint32_t(image.size()), 1,
                                              BODYCOLL_ResolveName);
        EXPECT_NE(s, nullptr);
        return Own(static_cast<CGeomMesh*>(s));
    }
    gldwrite::Bytes image;
};

TEST_F(RayMeshTest, FaceEdgeAndCorner) {
    CGeomMesh* m = CubeMesh();
    struct Case {
        const char* what;
        CFVector4 start;
        float key;
        CFVector3 normal;
    };
    const float edgeT = 9.0f - std::sqrt(0.75f);
    const float cornerT = 9.0f - std::sqrt(0.5f);
    const Case cases[] = {
        {"face", {-10, 0, 0, 1}, 0.4f, {-1, 0, 0}},
        {"edge", {-10, 1.5f, 0, 1}, edgeT / 20.0f, {-std::sqrt(0.75f), 0.5f, 0}},
        {"corner", {-10, 1.5f, 1.5f, 1}, cornerT / 20.0f, {-std::sqrt(0.5f), 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Ray(c.start, kX, 1, 20)->Collide(m, &list), nullptr);
        // Every face that meets the feature reports it the same way.
        for (CContact* ct = list.head; ct; ct = ct->next) {
            EXPECT_NEAR(ct->key, c.key, 1e-5f);
            EXPECT_NEAR(ct->plane.n.x, c.normal.x, 1e-5f);
            EXPECT_NEAR(ct->plane.n.y, c.normal.y, 1e-5f);
            EXPECT_NEAR(ct->plane.n.z, c.normal.z, 1e-5f);
            EXPECT_EQ(ct->shapeB, m);
            EXPECT_STREQ(ct->materialB->name, "Glass");
        }
        list.Release();
    }
}

TEST_F(RayMeshTest, AFaceTheEndSphereClearsGivesNothing) {
    CGeomMesh* m = CubeMesh();
    // The end sphere stops 0.01 short of the face (beyond the 0.0001 tolerance).
    EXPECT_EQ(Ray({-10, 0, 0, 1}, kX, 1, 7.99f)->Collide(m, &list), nullptr);
    EXPECT_NE(Ray({-10, 0, 0, 1}, kX, 1, 8.00005f)->Collide(m, &list), nullptr);
}

TEST_F(RayMeshTest, PlacedAndScaledMeshesAnswerInTheWorld) {
    CGeomMesh* m = CubeMesh();
    CGeomMesh* big = Own(static_cast<CGeomMesh*>(m->Clone({2, 2, 2})));
    CFMatrix4 at = g_IdentityMatrix;
    at.m[3][0] = 5.0f;
    big->Transform(&at, 1);
    // The face of the doubled cube lies at x = 3.
    CContact* ct = Ray({-10, 0, 0, 1}, kX, 1, 20)->Collide(big, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_NEAR(ct->key, 12.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(ct->point.x, 3.0f, 1e-5f);
    EXPECT_NEAR(ct->plane.d, 3.0f, 1e-5f); // normal -x through x = 3
    EXPECT_NEAR(ct->pointA.x, 11.0f, 1e-5f);

    CGeomMesh* tall = Own(static_cast<CGeomMesh*>(m->Clone({1, 2, 1})));
    tall->Transform(&g_IdentityMatrix, 1);
    tall->Update();
    list.Release();
    CContact* below = Ray({0, -10, 0, 1}, {0, 1, 0, 0}, 1, 20)->Collide(tall, &list);
    ASSERT_NE(below, nullptr);
    EXPECT_NEAR(below->point.y, -2.0f, 1e-5f);
    EXPECT_NEAR(below->key, 7.0f / 20.0f, 1e-5f);
}

} // namespace
} // namespace geomtest
