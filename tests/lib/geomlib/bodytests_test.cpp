// The body-contact generators, the body fill and the bounce of a contact.
#include "fixture.h"
#include "gldwrite/gldwrite.h"
#include "lib/geomlib/bodytests.h"
#include "lib/geomlib/physics.h"
#include "lib/geomlib/resolver.h"
#include "lib/geomlib/rigidbody.h"

#include <cmath>

namespace geomtest {
namespace {

constexpr CFVector4 kX{1, 0, 0, 0};

// Mover runs along +x from x = -10 and other falls along -y from (3, 4, 5), so a contact's
// velocities and local points show which body they came from.
class BodyTest : public GeomTest {
protected:
    void SetUp() override {
        GeomTest::SetUp();
        PHYSICS_Init(); // fills the body table
        mover.SetPosition({-10, 0, 0});
        mover.SetVelocity({20, 0, 0});
        other.SetPosition({3, 4, 5});
        other.SetVelocity({0, -6, 0});
    }
    void TearDown() override {
        PHYSICS_Shutdown();
        GeomTest::TearDown();
    }
    // Builds the chunk into a byte image, loads a shape from it and leaves the deleting to
    // TearDown through Own. A failed load is reported and comes back as null.
    CGeomShape* Load(const gldwrite::Chunk& chunk) {
        images.push_back(gldwrite::Build(chunk));
        CGeomShape* s = GeomLib()->LoadShapes(
            images.back().data(), std::uint32_t(images.back().size()), 1, BODYCOLL_ResolveName);
        EXPECT_NE(s, nullptr);
        return Own(s);
    }
    // Held by the fixture so that the bytes outlive the shapes: TearDown deletes the shapes before
    // the members are destroyed.
    std::vector<gldwrite::Bytes> images;
    CDynamicBody mover, other;
};

TEST_F(BodyTest, ASweepThroughAnEdgeTiesBothFacesToTheRayBody) {
    CGeomShape* cube = Load(gldwrite::MeshChunk("_chest", "Glass", gldwrite::CubeMesh(1, 1, 1)));
    // The ray runs at y = 1.5 over a cube whose top is at y = 1. Its centre line misses, but its
    // radius of 1 catches the edge shared by two faces, hence two contacts.
    CGeomRay* ray = Ray({-10, 1.5f, 0, 1}, kX, 1, 20);
    ASSERT_NE(ray->Collide(cube, &list), nullptr);
    ASSERT_EQ(list.count, 2);
    // Copied out because Release gives the records back to the pool, and the next generator call
    // may take them again.
    const CFVector3 worldA = list.head->pointA;
    const float plainDepth = -(list.head->plane.n.x * worldA.x + list.head->plane.n.y * worldA.y +
                               list.head->plane.n.z * worldA.z + list.head->plane.d);
    list.Release();

    CContactList mine;
    CContact* first = CGeomLib::BodyTestAt(GEOM_RAY, GEOM_MESH)(ray, cube, &mine, &mover, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(mine.count, 2);
    for (CContact* c = mine.head; c; c = c->next) {
        EXPECT_EQ(c->bodyA, &mover);
        EXPECT_EQ(c->bodyB, nullptr);
        EXPECT_FLOAT_EQ(c->relVelocity.x, 20.0f); // the ray body's own
        EXPECT_NEAR(c->normalSpeed, 20.0f * c->plane.n.x, 1e-5f);
    }
    // Point A is kept relative to body A: mover stands at x = -10, so the stored x is the world x
    // + 10. The depth stays that of the world point.
    EXPECT_NEAR(mine.head->pointA.x, worldA.x + 10.0f, 1e-5f);
    EXPECT_NEAR(mine.head->depth, plainDepth, 1e-5f);
    mine.Release();

    // The swapped entry keeps the ray as A and its body with it.
    ASSERT_NE(cube->CollideBodies(ray, &list, nullptr, &mover), nullptr);
    EXPECT_EQ(list.head->shapeA, ray);
    EXPECT_EQ(list.head->bodyA, &mover);
}

// With both bodies the relative velocity is A's minus B's: (20, 0, 0) - (0, -6, 0) = (20, 6, 0).
// With B alone it is B's velocity, not negated. A point is moved by its body's position, so x = 1
// becomes 1 + 10 = 11 on A and z = 1 becomes 1 - 5 = -4 on B; without a body it stays in world
// space.
TEST_F(BodyTest, TheFillFollowsWhichBodiesAreGiven) {
    struct Case {
        const char* what;
        CDynamicBody* a;
        CDynamicBody* b;
        CFVector3 rel;
        CFVector3 pointA, pointB;
    } cases[] = {
        {"both", &mover, &other, {20, 6, 0}, {11, 1, 1}, {-2, -3, -4}},
        {"A only", &mover, nullptr, {20, 0, 0}, {11, 1, 1}, {1, 1, 1}},
        {"B only: its own velocity", nullptr, &other, {0, -6, 0}, {1, 1, 1}, {-2, -3, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CContact contact;
        contact.pointA = contact.pointB = {1, 1, 1};
        contact.plane = {{0, 1, 0}, -0.5f};
        FillBodyData(&contact, c.a, c.b);
        EXPECT_EQ(contact.bodyA, c.a);
        EXPECT_EQ(contact.bodyB, c.b);
        EXPECT_FLOAT_EQ(contact.depth, -0.5f); // from the world point on A
        EXPECT_FLOAT_EQ(contact.relVelocity.x, c.rel.x);
        EXPECT_FLOAT_EQ(contact.relVelocity.y, c.rel.y);
        EXPECT_FLOAT_EQ(contact.normalSpeed, c.rel.y);
        EXPECT_FLOAT_EQ(contact.pointA.x, c.pointA.x);
        EXPECT_FLOAT_EQ(contact.pointB.z, c.pointB.z);
    }
}

// Every pair overlaps, which gives 3 x 2 = 6 contacts. B's spheres form the outer loop: contact 4
// joins a's sphere 4 % 3 = 1 to b's sphere 4 / 3 = 1.
TEST_F(BodyTest, SphereGroupsMeetSphereBySphereWithBsSpheresOutside) {
    auto* a = static_cast<CGeomSphereGroup*>(
        Load(gldwrite::Spheres("a", "Glass", {{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0, 2}})));
    auto* b = static_cast<CGeomSphereGroup*>(
        Load(gldwrite::Spheres("b", "Glass", {{1, 1, 0, 2}, {1, -1, 0, 2}})));
    a->Transform(&g_IdentityMatrix, 1);
    b->Transform(&g_IdentityMatrix, 1);
    ASSERT_EQ(a->count, 3);
    ASSERT_EQ(b->count, 2);
    ASSERT_NE(BodySphereGroups(a, b, &list, &mover, &other), nullptr);
    ASSERT_EQ(list.count, 6);
    int n = 0;
    for (CContact* c = list.head; c; c = c->next, ++n) {
        EXPECT_EQ(c->shapeA, &a->spheres[n % 3]) << n;
        EXPECT_EQ(c->shapeB, &b->spheres[n / 3]) << n;
        EXPECT_FLOAT_EQ(c->relVelocity.y, 6.0f);
        EXPECT_GT(c->depth, 0.0f);
    }
    // Without a body for A nothing is reported.
    list.Release();
    EXPECT_EQ(BodySphereGroups(a, b, &list, nullptr, &other), nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST_F(BodyTest, ASphereAgainstAMeshCarriesNoBodiesOneWayAndBodiesTheOther) {
    CGeomShape* cube = Load(gldwrite::MeshChunk("_chest", "Glass", gldwrite::CubeMesh(1, 1, 1)));
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    CFMatrix4 from = g_IdentityMatrix, to = g_IdentityMatrix;
    from.m[3][0] = -10;
    to.m[3][0] = 10;
    s->Transform(&from, 1);
    // The second Transform makes the move a sweep from x = -10 to 10. The sphere touches the face
    // at x = -1 with its centre at -2, after 8 of 20 units.
    s->Transform(&to, 1);
    ASSERT_NE(s->CollideBodies(cube, &list, &mover, &other), nullptr);
    EXPECT_EQ(list.head->bodyA, nullptr);
    EXPECT_EQ(list.head->bodyB, nullptr);
    EXPECT_EQ(list.head->shapeA, &s->sweep);
    EXPECT_NEAR(list.head->key, 8.0f / 20.0f, 1e-5f);
    list.Release();
    ASSERT_NE(cube->CollideBodies(s, &list, &other, &mover), nullptr);
    EXPECT_EQ(list.head->bodyA, &mover); // the sphere's body
    EXPECT_EQ(list.head->bodyB, &other);
}

// The bodies are given to the group alone, so finding mover on the child's contact shows that they
// were handed down.
TEST_F(BodyTest, AGroupPassesTheBodiesOnToItsChildren) {
    CGeomShape* group = Load(gldwrite::Group(
        "g", {gldwrite::MeshChunk("_chest", "Glass", gldwrite::CubeMesh(1, 1, 1))}));
    group->Transform(&g_IdentityMatrix, 1);
    CGeomRay* ray = Ray({-10, 0, 0, 1}, kX, 1, 20);
    ASSERT_NE(ray->CollideBodies(group, &list, &mover, nullptr), nullptr);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.head->bodyA, &mover);
    EXPECT_NEAR(list.head->key, 0.4f, 1e-5f);
}

TEST_F(BodyTest, AMovingSphereMeetsAConeByItsSweep) {
    // Equal end radii make this a cylinder of radius 2. A sphere of radius 1 touches it 3 units
    // from the axis, at x = -3, after 7 of its 20 units.
    CGeomCone* cone = Cone({0, -5, 0, 1}, {0, 1, 0, 1}, 10, 2, 2);
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    CFMatrix4 from = g_IdentityMatrix, to = g_IdentityMatrix;
    from.m[3][0] = -10;
    to.m[3][0] = 10;
    s->Transform(&from, 1);
    s->Transform(&to, 1);
    // The bodies change places together with the shapes, so both calls must give the same contact
    // with the sphere's sweep as A.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "cone first" : "sphere first");
        CContact* c = swapped ? cone->CollideBodies(s, &list, &other, &mover)
                              : s->CollideBodies(cone, &list, &mover, &other);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->shapeA, &s->sweep);
        EXPECT_EQ(c->bodyA, &mover);
        EXPECT_EQ(c->bodyB, &other);
        EXPECT_NEAR(c->key, 7.0f / 20.0f, 1e-4f);
        EXPECT_FLOAT_EQ(c->relVelocity.x, 20.0f);
        list.Release();
    }
}

struct BounceCase {
    const char* what;
    CFVector3 v;
    int useBlend;
    float blend, key;
    CFVector3 out;
};

TEST(ContactBounce, Cases) {
    // Restitution 0.5 x 0.8 = 0.4, friction 0.5 x 0.4 = 0.2; the normal is +y.
    const CMaterial ma{"a", 0.5f, 0.5f}, mb{"b", 0.4f, 0.8f};
    // Plain products give 20 x 0.4 = 8 along the normal and 10 x (1 - 0.2) = 8 on the tangent. In
    // the last case both follow the key: the normal part keeps 5 / 20 = 0.25, and the tangent 2.5
    // / 10 = 0.25, a friction of 0.75.
    const BounceCase cases[] = {
        {"slow: the normal part reverses fully", {0, -8, 0}, 0, 0, 0, {0, 8, 0}},
        {"materials' restitution", {0, -20, 0}, 0, 0, 0, {0, 8, 0}},
        {"and friction on the tangent", {10, -20, 0}, 0, 0, 0, {8, 8, 0}},
        {"a slow tangent keeps its speed", {8, -20, 0}, 0, 0, 0, {8, 8, 0}},
        {"blend 1: the products as they are", {10, -20, 0}, 1, 1, 0.5f, {8, 8, 0}},
        {"blend 0 at key 0.25: e capped, friction raised", {10, -20, 0}, 1, 0, 0.25f, {2.5f, 5, 0}},
    };
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.what);
        CContact contact;
        contact.plane = {{0, 1, 0}, 0};
        contact.materialA = &ma;
        contact.materialB = &mb;
        contact.key = c.key;
        // The plane has to be set before this call, which derives the normal speed from it.
        contact.SetRelativeVelocity(c.v, {0, 0, 0});
        EXPECT_FLOAT_EQ(contact.normalSpeed, c.v.y);
        const CFVector3 out = contact.Bounce(c.useBlend, c.blend);
        EXPECT_NEAR(out.x, c.out.x, 1e-5f);
        EXPECT_NEAR(out.y, c.out.y, 1e-5f);
        EXPECT_NEAR(out.z, c.out.z, 1e-5f);
    }
}

} // namespace
} // namespace geomtest
