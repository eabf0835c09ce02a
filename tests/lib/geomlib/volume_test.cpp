// Overlap tests of boxes, spheres and cones, and the compound walks.
#include "fixture.h"
#include "lib/geomlib/pairtests.h"

#include <cmath>

namespace geomtest {
namespace {

CFMatrix4 RotX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}
CFMatrix4 RotY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

using BoxBoxTest = GeomTest;

TEST_F(BoxBoxTest, OverlapAndSeparation) {
    // Two thin sticks, one along x turned about x, one along y turned about
    // y: at a height of 0.4 apart only the cross axis x * y separates them.
    const float q = 0.7853982f;
    struct Case {
        const char* what;
        float height;
        bool hit;
    } cases[] = {{"separated on a cross axis", 0.4f, false}, {"crossing", 0.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGeomOBB* a = Box({0, 0, 0, 1}, {10, 0.1f, 0.1f, 1}, RotX(q));
        CGeomOBB* b = Box({0, 0, c.height, 1}, {0.1f, 10, 0.1f, 1}, RotY(q));
        CContact* ct = BoxBox(a, b, &list);
        ASSERT_EQ(ct != nullptr, c.hit);
        if (ct) {
            EXPECT_EQ(ct->key, 0.0f);
            EXPECT_FLOAT_EQ(ct->point.z, c.height / 2);
            EXPECT_FLOAT_EQ(ct->pointB.z, c.height);
            EXPECT_EQ(ct->depth, kNoDepth);
        }
    }
}

TEST_F(BoxBoxTest, FacesThatOnlyTouchAreNotTested) {
    CGeomOBB* a = Box({0, 0, 0, 1}, {1, 1, 1, 1});
    CGeomOBB* touching = Box({2, 0, 0, 1}, {1, 1, 1, 1});
    CGeomOBB* into = Box({1.99f, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_EQ(a->Collide(touching, &list), nullptr);
    EXPECT_NE(a->Collide(into, &list), nullptr);
}

TEST_F(GeomTest, BoxSphereIsStrict) {
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1}, RotZ(0.3f));
    const CFVector4 face = {std::cos(0.3f), std::sin(0.3f), 0, 0}; // the box's x axis
    struct Case {
        float distance;
        bool hit;
    } cases[] = {{2.0f, false}, {1.99f, true}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        CGeomSphere* s = Sphere({face.x * c.distance, face.y * c.distance, 0, 1}, 1);
        CContact* ct = BoxSphere(b, s, &list);
        ASSERT_EQ(ct != nullptr, c.hit);
        if (ct) {
            EXPECT_EQ(ct->shapeA, b);
            EXPECT_FLOAT_EQ(ct->point.x, s->worldCentre.x);
        }
    }
    // Swapped, the box is still A.
    CGeomSphere* s = Sphere({1.5f, 0, 0, 1}, 1);
    CContact* ct = s->Collide(b, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->shapeA, b);
    EXPECT_EQ(ct->shapeB, s);
}

TEST_F(GeomTest, ConeConeKeysDeeperOverlapsLater) {
    CGeomCone* a = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, 1, 1);
    CGeomCone* b = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, 1, 1);
    CContact* same = a->Collide(b, &list);
    ASSERT_NE(same, nullptr);
    EXPECT_FLOAT_EQ(same->key, 4.0f); // (2 r)^2 at distance 0
    CGeomCone* beside = Cone({1.5f, 0, 0, 1}, {0, 1, 0, 1}, 10, 1, 1);
    CContact* shallow = a->Collide(beside, &list);
    ASSERT_NE(shallow, nullptr);
    EXPECT_FLOAT_EQ(shallow->key, 4.0f - 2.25f);
    EXPECT_EQ(list.head, shallow);
    EXPECT_EQ(a->Collide(Cone({2.01f, 0, 0, 1}, {0, 1, 0, 1}, 10, 1, 1), &list), nullptr);
}

TEST_F(GeomTest, SegmentSegmentClosestPoints) {
    CFVector4 p, q;
    float s, t;
    // Crossing at a distance of 1.
    float d = SegmentSegment({-1, 0, 0, 1}, {1, 0, 0, 1}, 2, {0, -1, 1, 1}, {0, 1, 1, 1}, 2, &p, &q,
                             &s, &t);
    EXPECT_FLOAT_EQ(d, 1.0f);
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Clamped to ends.
    d = SegmentSegment({0, 0, 0, 1}, {1, 0, 0, 1}, 1, {3, 0, 0, 1}, {3, 2, 0, 1}, 2, &p, &q, &s,
                       &t);
    EXPECT_FLOAT_EQ(d, 4.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(t, 0.0f);
    // Parallel.
    d = SegmentSegment({0, 0, 0, 1}, {0, 2, 0, 1}, 2, {1, 1, 0, 1}, {1, 5, 0, 1}, 4, &p, &q, &s,
                       &t);
    EXPECT_FLOAT_EQ(d, 1.0f);
}

TEST_F(GeomTest, BoxConeIsReportedAsTheBox) {
    CGeomOBB* b = Box({0, 0, 0, 1}, {5, 1, 1, 1});
    CGeomCone* c = Cone({0, -5, 0, 1}, {0, 1, 0, 1}, 10, 1, 1);
    CContact* ct = b->Collide(c, &list);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->shapeA, b);
    EXPECT_EQ(ct->shapeB, c);
    CContact* swapped = c->Collide(b, &list);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(swapped->shapeA, b);
    // The capsule misses a cone beside it.
    EXPECT_EQ(b->Collide(Cone({0, -5, 3.5f, 1}, {0, 1, 0, 1}, 10, 1, 1), &list), nullptr);
}

TEST_F(GeomTest, SpheresAndConesNeverTouch) {
    CGeomSphere* s = Sphere({0, 5, 0, 1}, 2);
    CGeomCone* c = Cone({0, 0, 0, 1}, {0, 1, 0, 1}, 10, 1, 1);
    EXPECT_EQ(s->Collide(c, &list), nullptr);
    EXPECT_EQ(c->Collide(s, &list), nullptr);
    EXPECT_EQ(GeomLib()->Used(), 0);
}

class CompoundTest : public GeomTest {
protected:
    CGeomGroup* GroupOf(std::initializer_list<CGeomShape*> children) {
        CGeomGroup* g = Own(new ("group") CGeomGroup());
        g->Allocate(int(children.size()));
        int i = 0;
        for (CGeomShape* c : children) {
            std::erase(owned, c); // the group owns it now
            c->parent = g;
            g->children[i++] = c;
        }
        g->Transform(&g_IdentityMatrix, 1);
        return g;
    }
};

TEST_F(CompoundTest, AnyGroupTestsBothOrders) {
    CGeomRay* r = Ray({-10, 0, 0, 1}, {1, 0, 0, 0}, 1, 20);
    CGeomSphere* s = Sphere({0, 0, 0, 1}, 1);
    CGeomGroup* g = GroupOf({s});
    CContact* head = r->Collide(g, &list);
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.head->shapeA, r);
    EXPECT_EQ(list.tail->shapeA, r);
    EXPECT_EQ(list.head->key, list.tail->key);
    // From the group's side each pair is tested once.
    list.Release();
    EXPECT_NE(g->Collide(r, &list), nullptr);
    EXPECT_EQ(list.count, 1);
}

TEST_F(CompoundTest, ChildrenAreVisitedLastToFirst) {
    CGeomSphere* first = Sphere({0, 0, 0, 1}, 1);
    CGeomSphere* second = Sphere({0, 0.5f, 0, 1}, 1);
    CGeomGroup* g = GroupOf({first, second});
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_NE(g->Collide(b, &list), nullptr);
    ASSERT_EQ(list.count, 2);
    // Equal keys keep the visiting order.
    EXPECT_EQ(list.head->shapeB, second);
    EXPECT_EQ(list.tail->shapeB, first);
    // Nothing added gives null.
    CGeomOBB* far = Box({0, 0, 2.5f, 1}, {1, 1, 0.1f, 1});
    EXPECT_EQ(g->Collide(far, &list), nullptr);
}

TEST_F(CompoundTest, SkeletonBonesFollowThePose) {
    CGeomSkeleton* k = Own(new ("skeleton") CGeomSkeleton());
    ASSERT_TRUE(k->Allocate(3));
    CGeomOBB* hand = new ("hand") CGeomOBB();
    hand->SetHalf(1, 1, 1);
    CGeomOBB* foot = new ("foot") CGeomOBB();
    foot->SetHalf(1, 1, 1);
    CGeomOBB* lost = new ("lost") CGeomOBB();
    lost->SetHalf(1, 1, 1);
    k->bones[0] = {hand, 2};
    k->bones[1] = {foot, 0};
    k->bones[2] = {lost, -1}; // a bone the skeleton lacks
    CFMatrix4 pose[3] = {g_IdentityMatrix, g_IdentityMatrix, g_IdentityMatrix};
    pose[0].m[3][1] = -10.0f; // bone 0: the foot goes down
    pose[2].m[3][1] = 10.0f;  // bone 2: the hand goes up
    k->Transform(pose, 1);
    EXPECT_FLOAT_EQ(k->worldBox[1], -11.0f);
    EXPECT_FLOAT_EQ(k->worldBox[4], 11.0f);

    CGeomOBB* probe = Box({0, 10, 0, 1}, {2, 2, 2, 1});
    EXPECT_NE(k->Collide(probe, &list), nullptr);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.head->shapeA, hand);
    // The unplaced bone at the origin is never reported.
    CGeomOBB* origin = Box({0, 0, 0, 1}, {1, 12, 1, 1});
    list.Release();
    EXPECT_NE(origin->Collide(k, &list), nullptr);
    for (CContact* c = list.head; c; c = c->next)
        EXPECT_NE(c->shapeB, lost);
    EXPECT_EQ(list.count, 2);
    // Bones are visited last to first.
    EXPECT_EQ(list.head->shapeB, foot);
}

} // namespace
} // namespace geomtest

namespace geomtest {
namespace {

TEST_F(GeomTest, PairTableEntries) {
    const CollisionTest none = CGeomLib::CollisionTestAt(0, 0);
    EXPECT_EQ(none(nullptr, nullptr, &list), nullptr);
    struct Entry {
        int a, b;
        CollisionTest test;
    } entries[] = {
        {GEOM_RAY, GEOM_OBB, RayBox},
        {GEOM_RAY, GEOM_SPHERE, RaySphere},
        {GEOM_RAY, GEOM_CONE, RayCone},
        {GEOM_RAY, GEOM_MESH, RayMesh},
        {GEOM_OBB, GEOM_OBB, BoxBox},
        {GEOM_OBB, GEOM_SPHERE, BoxSphere},
        {GEOM_OBB, GEOM_CONE, BoxCone},
        {GEOM_CONE, GEOM_CONE, ConeCone},
        {GEOM_SPHERE, GEOM_CONE, SphereCone},
        {GEOM_SPHEREGROUP, GEOM_GROUP, AnyGroup},
        {0, GEOM_SKELETON, AnySkeleton},
        {GEOM_GROUP, GEOM_SKELETON, GroupAny},
        {GEOM_GROUP, 0, GroupAny},
        {GEOM_SKELETON, GEOM_GROUP, AnyGroup},
        {GEOM_SKELETON, GEOM_SKELETON, SkeletonAny},
        {GEOM_SKELETON, 2, SkeletonAny},
        {GEOM_SPHERE, GEOM_SPHERE, none},
        {GEOM_MESH, GEOM_OBB, none},
        {GEOM_RAY, GEOM_RAY, none},
        {GEOM_RAY, GEOM_SPHEREGROUP, none},
        {GEOM_SPHEREMESH, GEOM_RAY, none},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << e.a << " x " << e.b);
        EXPECT_EQ(CGeomLib::CollisionTestAt(e.a, e.b), e.test);
    }
    // Swapped entries are their own functions, neither the test nor none.
    EXPECT_NE(CGeomLib::CollisionTestAt(GEOM_MESH, GEOM_RAY), RayMesh);
    EXPECT_NE(CGeomLib::CollisionTestAt(GEOM_MESH, GEOM_RAY), none);
}

TEST_F(GeomTest, ABoxKeepsItsPreviousFrameAcrossAStep) {
    CGeomOBB* b = Box({0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_EQ(b->firstTransform, 0);
    EXPECT_EQ(b->prevWorldFrame.m[3][0], b->worldFrame.m[3][0]);
    CFMatrix4 m = g_IdentityMatrix;
    m.m[3][0] = 5.0f;
    b->Transform(&m, 0);
    EXPECT_EQ(b->worldFrame.m[3][0], 5.0f);
    EXPECT_EQ(b->prevWorldFrame.m[3][0], 0.0f);
    m.m[3][0] = 7.0f;
    b->Transform(&m, 1);
    EXPECT_EQ(b->prevWorldFrame.m[3][0], 5.0f);
    EXPECT_EQ(b->prevInverse.m[3][0], -5.0f);
    EXPECT_FLOAT_EQ(b->worldBox[0], 6.0f);
}

} // namespace
} // namespace geomtest
