// The AI's moving-sphere and box-separation tests on pair-cache records.
#include "cmn/ai/core/proximity.h"
#include "lib/geomlib/geomlib.h"
#include "lib/platform/memory/mem.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace {

// A sphere of radius r whose centre goes from a to b during the step; equal ends mean it rests.
BODYCOLL_Capsule Capsule(CFVector4 a, CFVector4 b, float r) {
    return {a, b, r};
}

// The spheres are compared at the same moment of the step, not by the space they sweep. Moving
// together, the paths overlap but the gap stays 5 against a reach of 2, so there is no touch.
// Overtaking, x is equal at 20/45 of the step, where the gap of 1 in y is under the reach of 1.5.
// A gap equal to the reach counts as touching.
TEST(MovingSpheres, Cases) {
    struct Case {
        const char* what;
        BODYCOLL_Capsule p, q;
        bool touch;
    } cases[] = {
        {"passing through each other, apart at both ends",
         Capsule({-10, 0, 0, 1}, {10, 0, 0, 1}, 1), Capsule({10, 0, 0, 1}, {-10, 0, 0, 1}, 1),
         true},
        {"passing by", Capsule({-10, 0, 0, 1}, {10, 0, 0, 1}, 1),
         Capsule({10, 3, 0, 1}, {-10, 3, 0, 1}, 1), false},
        {"resting spheres just touching", Capsule({0, 0, 0, 1}, {0, 0, 0, 1}, 1),
         Capsule({2, 0, 0, 1}, {2, 0, 0, 1}, 1), true},
        {"resting spheres apart", Capsule({0, 0, 0, 1}, {0, 0, 0, 1}, 1),
         Capsule({2.01f, 0, 0, 1}, {2.01f, 0, 0, 1}, 1), false},
        {"moving together", Capsule({0, 0, 0, 1}, {50, 0, 0, 1}, 1),
         Capsule({5, 0, 0, 1}, {55, 0, 0, 1}, 1), false},
        {"one overtakes the other", Capsule({0, 0, 0, 1}, {50, 0, 0, 1}, 1),
         Capsule({20, 1, 0, 1}, {25, 1, 0, 1}, 0.5f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BODYCOLL_MovingSpheresTouch(&c.p, &c.q), c.touch) << c.what;
}

// Boxes in the arena, paired through the physics world's cache.
class BoxPairs : public testsupport::FreshHeap {
protected:
    // The order matters: the arena must exist before the physics world starts and the boxes are
    // allocated, and the boxes before they can be paired.
    void SetUp() override {
        FreshHeap::SetUp();
        ASSERT_TRUE(MEM_init());
        PHYSICS_Init();
        a = Box({0, 0, 0}, {1, 1, 1});
        b = Box({0, 0, 0}, {1, 1, 1});
        record =
            PHYSICS_GetPair(ARENA_toaddr(a), ARENA_toaddr(a), ARENA_toaddr(b), ARENA_toaddr(b));
        ASSERT_NE(record, nullptr);
        pair = &record->pair;
    }
    // Undone in the reverse order of SetUp, with the heap last.
    void TearDown() override {
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        FreshHeap::TearDown();
    }
    // Built in arena memory because the pair cache refers to boxes by arena address, which a box
    // on the stack would not have. The axes start as the identity, so a test that needs a turned
    // box writes its rotation afterwards.
    BODYCOLL_Box* Box(CFVector3 centre, CFVector3 half) {
        void* p = MEM_alloc("test box", sizeof(BODYCOLL_Box), 0);
        auto* box = new (p) BODYCOLL_Box{{centre.x, centre.y, centre.z, 1},
                                         {half.x, half.y, half.z, 0},
                                         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        return box;
    }
    void Place(BODYCOLL_Box* box, float x, float y, float z) {
        box->centre[0] = x;
        box->centre[1] = y;
        box->centre[2] = z;
    }
    BODYCOLL_Box* a = nullptr;
    BODYCOLL_Box* b = nullptr;
    tPhysicsPair* record = nullptr;
    // Points into record, so it is usable only as long as that record is.
    BODYCOLL_BoxPair* pair = nullptr;
};

// The half sizes add up to 2 and the motion is added to B's offset. With -10, B ends at -5 and the
// distance is -5 - 2 = -7; with -4 it ends at 1, giving 1 - 2 = -1. With -2 it ends at 3, beyond
// 2, and the distance must be written as 0, since the -1 of the case before is still in the pair.
TEST_F(BoxPairs, OrientedKindsOnTheCachedAxis) {
    struct Case {
        const char* what;
        float offset, motion;
        bool result;
        int kind;
        float distance;
    } cases[] = {
        {"centres cross during the step", 5, -10, true, 1, -7},
        {"overlapping at the end", 5, -4, true, 2, -1},
        {"apart at the end", 5, -2, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pair->axis = -1;
        pair->kind = 4; // no axis yet: x is tried first
        Place(b, c.offset, 0, 0);
        EXPECT_EQ(BODYCOLL_BoxSweepSeparation({c.motion, 0, 0, 0}, pair, false), c.result);
        EXPECT_EQ(pair->kind, c.kind);
        EXPECT_FLOAT_EQ(pair->distance, c.distance);
        // Filled in by the full test; both boxes are unturned, so the relative rotation is the
        // identity.
        EXPECT_FLOAT_EQ(pair->rotation[1][1], 1.0f);
    }
    EXPECT_EQ(pair->axis, 0);
}

TEST_F(BoxPairs, TheCachedAxisIsTriedFirst) {
    Place(b, 10, 0, 10); // x, z and x cross y (axis 7) all separate
    pair->axis = 7;
    pair->kind = 3;
    EXPECT_FALSE(BODYCOLL_BoxSweepSeparation({0, 0, 0, 0}, pair, false));
    EXPECT_EQ(pair->axis, 7);
    // Kind 4 drops the cached axis: the search starts again at x, which separates too and replaces
    // axis 7.
    pair->kind = 4;
    EXPECT_FALSE(BODYCOLL_BoxSweepSeparation({0, 0, 0, 0}, pair, false));
    EXPECT_EQ(pair->axis, 0);
    // Filled with values the call must overwrite; the distance of 0 comes from the apart result
    // above.
    CFVector4 n{9, 9, 9, 9};
    float d = 5;
    pair->axis = 7;
    BODYCOLL_BoxSeparationNormal(&n, &d, pair);
    EXPECT_FLOAT_EQ(n.z, 1.0f); // towards B
    EXPECT_FLOAT_EQ(n.w, 0.0f);
    EXPECT_FLOAT_EQ(d, 0.0f);
    // With B on the other side the normal flips, so it keeps pointing from A to B. The distance
    // passes through unscaled, as x cross y has length 1 here.
    Place(b, -10, 0, -10);
    pair->distance = 4.0f;
    BODYCOLL_BoxSeparationNormal(&n, &d, pair);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    EXPECT_FLOAT_EQ(d, 4.0f);
}

TEST_F(BoxPairs, OnlyTheCachedAxisWhenAsked) {
    Place(b, 1, 0, 10); // overlapping in x, apart in z
    // The relative rotation is the last full test's: an only-cached test
    // does not make it again.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pair->rotation[i][j] = i == j ? 1.0f : 0.0f;
    pair->axis = 0;
    pair->kind = 2;
    // On x the distance is 1 - 2 = -1, so the answer is true although z separates the boxes. The
    // full test below goes on past x and finds z, where 10 is more than 2.
    EXPECT_TRUE(BODYCOLL_BoxSweepSeparation({0, 0, 0, 0}, pair, true));
    EXPECT_EQ(pair->axis, 0);
    EXPECT_EQ(pair->kind, 2);
    EXPECT_FLOAT_EQ(pair->distance, -1.0f);
    EXPECT_FALSE(BODYCOLL_BoxSweepSeparation({0, 0, 0, 0}, pair, false));
    EXPECT_EQ(pair->axis, 2);
    EXPECT_EQ(pair->kind, 3);
}

TEST_F(BoxPairs, CrossProductNormalsAreUnitAndScaleTheDistance) {
    // B turned 45 degrees about z: A's x cross B's x is z, of length sin 45.
    const float s = std::sqrt(0.5f);
    // Row 0 is B's x axis, (s, s, 0); crossed with A's (1, 0, 0) it gives (0, 0, s).
    b->rotation[0][0] = s;
    b->rotation[0][1] = s;
    b->rotation[1][0] = -s;
    b->rotation[1][1] = s;
    Place(b, 0, 0, 5);
    pair->axis = 6;
    pair->distance = -1.0f;
    CFVector4 n{0, 0, 0, 0};
    float d = 0;
    BODYCOLL_BoxSeparationNormal(&n, &d, pair);
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
    // The stored distance was measured along the axis of length s, so making the normal unit
    // length divides it by s: -1 / 0.7071 is about -1.414.
    EXPECT_NEAR(d, -1.0f / s, 1e-5f);
}

// Both half sizes are 1, so the boxes overlap below an offset of 2: 1.5 gives -0.5, and 5 - 4 = 1
// gives -1. Exactly 2 counts as apart, unlike the spheres above. Crossing centres report distance
// 0 here, where the oriented test reports how far they passed.
TEST_F(BoxPairs, AxisAlignedCases) {
    struct Case {
        const char* what;
        float offset, motion;
        bool result;
        int kind;
        float distance;
    } cases[] = {
        {"overlapping at the start", 1.5f, 0, true, 0, -0.5f},
        {"apart, then overlapping at the end", 5, -4, true, 2, -1},
        {"centres cross", 5, -10, true, 1, 0},
        {"apart throughout", 5, -1, false, 3, 0},
        {"touching faces are apart", 2, 0, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only y is tested, the axis the boxes are moved along, and the calls must leave it as the
        // cached axis.
        pair->axis = 1;
        pair->kind = 0;
        Place(b, 0, c.offset, 0);
        EXPECT_EQ(BODYCOLL_AABoxSweepSeparation({0, c.motion, 0, 0}, pair, true), c.result);
        EXPECT_EQ(pair->kind, c.kind);
        EXPECT_FLOAT_EQ(pair->distance, c.distance);
        EXPECT_EQ(pair->axis, 1);
    }
    Place(b, 0, -5, 0);
    CFVector4 n{0, 0, 0, 0};
    float d = 0;
    BODYCOLL_AABoxSeparationNormal(&n, &d, pair);
    EXPECT_FLOAT_EQ(n.y, -1.0f);
    pair->axis = 9; // not an axis: the normal stays
    n = {7, 7, 7, 7};
    BODYCOLL_AABoxSeparationNormal(&n, &d, pair);
    EXPECT_FLOAT_EQ(n.x, 7.0f);
}

TEST_F(BoxPairs, UnknownBoxesAnswerApartAndChangeNothing) {
    // A copy, so that clearing boxB leaves the cached record intact. Address 0 stands for no box,
    // and the unchanged kind 4 shows that the calls return before writing a result.
    BODYCOLL_BoxPair stray = *pair;
    stray.boxB = 0;
    stray.kind = 4;
    EXPECT_FALSE(BODYCOLL_BoxSweepSeparation({0, 0, 0, 0}, &stray, false));
    EXPECT_FALSE(BODYCOLL_AABoxSweepSeparation({0, 0, 0, 0}, &stray, false));
    EXPECT_EQ(stray.kind, 4);
    EXPECT_EQ(stray.axis, pair->axis);
}

TEST_F(BoxPairs, ReachSumsEachRowTimesItsHalfAndDirection) {
    a->half[0] = 2;
    a->half[1] = 3;
    a->half[2] = 4;
    a->rotation[0][1] = 0.5f; // row 0 sums to 1.5
    // Row 0 is summed before it meets the direction: 1.5 x 2 x 1 = 3, where a dot product of the
    // row with the direction would give 0.5 in place of 1.5. The -1 counts by its size, adding 3,
    // and the last row adds 2, for 8 in all.
    EXPECT_FLOAT_EQ(BODYCOLL_BoxReach(a, {1, -1, 0.5f, 0}), 1.5f * 2 + 3 + 4 * 0.5f);
}

} // namespace
