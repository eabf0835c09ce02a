/*
 * Checks quad set-up, point containment and segment crossing on one fixed square, which each test
 * builds for itself.
 */
#include "cmn/ai/physics/physquad.h"

#include <gtest/gtest.h>

namespace {

// The 10 x 10 square in the plane z = 0, normal +z.
PHYS_Quad Square() {
    const float p0[3] = {0, 0, 0}, p1[3] = {10, 0, 0}, p2[3] = {10, 10, 0}, p3[3] = {0, 10, 0};
    PHYS_Quad q;
    PHYSQUAD_Set(&q, p0, p1, p2, p3);
    return q;
}

TEST(PhysQuad, SetFillsTheEdgesAndTheNormal) {
    const PHYS_Quad q = Square();
    EXPECT_FLOAT_EQ(q.normal[2], 1.0f);
    // The raw normal is the cross product of two edges of length 10, so its length is 10 x 10 =
    // 100; the other normal is scaled to 1.
    EXPECT_FLOAT_EQ(q.rawNormal[2], 100.0f);
    EXPECT_FLOAT_EQ(q.edge[3][1], -10.0f);
    EXPECT_FLOAT_EQ(q.e1[1], 10.0f);
    EXPECT_FLOAT_EQ(q.scale, 1.0f);
}

TEST(PhysQuad, ContainmentTakesTheCornersAndEdges) {
    const PHYS_Quad q = Square();
    // The point at height 3 counts as inside, so containment ignores the distance from the plane.
    struct Case {
        float p[3];
        bool in;
    } cases[] = {{{0, 0, 0}, true},       {{10, 10, 0}, true}, {{5, 0, 0}, true},
                 {{10, 5, 3}, true},      {{5, 5, 0}, true},   {{-0.01f, 5, 0}, false},
                 {{5, 10.01f, 0}, false}, {{11, 11, 0}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PHYSQUAD_Contains(c.p, &q), c.in) << c.p[0] << ", " << c.p[1];
}

TEST(PhysQuad, SegmentCases) {
    const PHYS_Quad q = Square();
    struct Case {
        const char* what;
        PHYS_Segment s;
        bool crosses;
        float t; // -1: t not written
    } cases[] = {
        {"through the middle", {{5, 5, 4}, {0, 0, -8}}, true, 0.5f},
        {"ends on the plane inside", {{5, 5, 4}, {0, 0, -4}}, true, 1.0f},
        {"stops short", {{5, 5, 4}, {0, 0, -3}}, false, 4.0f / 3.0f},
        {"behind the start", {{5, 5, -1}, {0, 0, -3}}, false, -1.0f / 3.0f},
        {"through the plane outside", {{15, 5, 4}, {0, 0, -8}}, false, 0.5f},
        {"in the plane", {{-5, 5, 0}, {20, 0, 0}}, false, -1.0f},
        {"from behind", {{5, 5, -4}, {0, 0, 8}}, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset tells an untouched t from a written one. A start 4 above the plane with a
        // step of -3 gives 4 / 3, written although the segment stops short; only the segment lying
        // in the plane leaves -1.
        float t = -1.0f;
        EXPECT_EQ(PHYSQUAD_IntersectSegment(&q, &c.s, &t), c.crosses);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

} // namespace
