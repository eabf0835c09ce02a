/*
 * Checks the conversions between Euler angles, matrices and quaternions. An order number from 0 to
 * 23 selects the axes and how they are applied, and the same number must be used to read the
 * angles back. Round trips compare rebuilt matrices, not the angles, because different triples can
 * describe the same rotation. Poses where the angles are not unique have a test of their own.
 */
#include "lib/platform/math/euler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNear(const CFMatrix4& a, const CFMatrix4& b, float eps) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "element " << r << c;
        }
    }
}

TEST(Euler, DecodeOrderKeepsThePublishedNumbers) {
    int i, j, k, h, parity, rep, frame;
    CEulerAngles::DecodeOrder(0, &i, &j, &k, &h, &parity, &rep, &frame); // XYZ static
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(parity + rep + frame, 0);
    CEulerAngles::DecodeOrder(16, &i, &j, &k, &h, &parity, &rep, &frame); // ZXY static
    EXPECT_EQ(i, 2);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(k, 1);
    // 12 is 8 + 4: the 8 selects axis 1 first, and the 4 sets odd parity, which swaps the other
    // two axes from 2, 0 to 0, 2. Likewise 3 is 1 + 2, the rotating frame plus a repeated axis.
    CEulerAngles::DecodeOrder(12, &i, &j, &k, &h, &parity, &rep, &frame); // YXZ static, odd parity
    EXPECT_EQ(i, 1);
    EXPECT_EQ(parity, 1);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(k, 2);
    CEulerAngles::DecodeOrder(3, &i, &j, &k, &h, &parity, &rep, &frame); // XYX rotating
    EXPECT_EQ(rep, 1);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(h, k);
}

TEST(Euler, RotationAboutXInRowVectorForm) {
    const float a = 0.6f;
    const CEulerAngles ea{a, 0, 0, 0};
    CFMatrix4 m;
    ea.ToMatrix(m);
    EXPECT_FLOAT_EQ(m.m[1][2], std::sin(a));
    EXPECT_FLOAT_EQ(m.m[2][1], -std::sin(a));
    EXPECT_FLOAT_EQ(m.m[1][1], std::cos(a));
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[3][0], 0.0f);
    // Points are row vectors multiplied from the left, so (0, 1, 0) picks out row 1 of the matrix:
    // (0, cos a, sin a).
    const CFVector3 p = CFVector3{0, 1, 0}.TransformPoint(m);
    EXPECT_NEAR(p.y, std::cos(a), 1e-6f);
    EXPECT_NEAR(p.z, std::sin(a), 1e-6f);
}

// For every order: angles -> matrix -> angles -> matrix rebuilds the matrix;
// the quaternion form is the same rotation; the 3 x 3 forms agree.
TEST(Euler, EveryOrderRoundTripsThroughMatrixAndQuaternion) {
    const float triples[][3] = {{0.3f, -0.7f, 1.1f}, {-2.0f, 0.4f, 0.25f}, {1.3f, 1.0f, -2.9f}};
    for (int order = 0; order < 24; ++order) {
        for (const auto& t : triples) {
            const CEulerAngles ea{t[0], t[1], t[2], order};
            CFMatrix4 m;
            ea.ToMatrix(m);
            CEulerAngles back;
            back.FromMatrix4(m, order);
            EXPECT_EQ(back.order, order);
            CFMatrix4 rebuilt;
            back.ToMatrix(rebuilt);
            expectNear(rebuilt, m, 2e-6f);

            CFQuaternion q;
            ea.ToQuaternion(q);
            CFMatrix4 fromQ;
            q.ToMatrix(fromQ);
            expectNear(fromQ, m, 2e-6f);

            CEulerAngles viaQ;
            viaQ.FromQuaternion(q, order);
            viaQ.ToMatrix(rebuilt);
            // The tolerance is wider here because the quaternion step adds its own rounding.
            expectNear(rebuilt, m, 4e-6f);

            CFMatrix3 m3;
            ea.ToMatrix3(m3);
            CEulerAngles from3;
            from3.FromMatrix3(m3, order);
            EXPECT_EQ(from3.x, back.x);
            EXPECT_EQ(from3.z, back.z);
        }
    }
}

TEST(Euler, SingularPosesTakeTheOtherBranch) {
    const float halfPi = 1.57079633f;
    // Static XYZ with the middle angle at a quarter turn: cy is about 0.
    for (int order : {0, 16}) {
        const CEulerAngles ea{0.4f, halfPi, 0.3f, order};
        CFMatrix4 m;
        ea.ToMatrix(m);
        CEulerAngles back;
        back.FromMatrix4(m, order);
        // At a quarter turn the outer angles act about one axis and only their combination is
        // fixed. The decoder sets z to 0 and puts the whole turn in x, so the 0.3 doesn't come
        // back, yet the matrix does.
        EXPECT_EQ(back.z, 0.0f) << order;
        CFMatrix4 rebuilt;
        back.ToMatrix(rebuilt);
        expectNear(rebuilt, m, 2e-6f);
    }
    // A repeated-axis order with the middle angle 0: sy is 0.
    const CEulerAngles rep{0.4f, 0.0f, 0.3f, 2};
    CFMatrix4 m;
    rep.ToMatrix(m);
    CEulerAngles back;
    back.FromMatrix4(m, 2);
    // With no middle turn, both outer turns are about the same axis and add up: x takes 0.4 + 0.3
    // = 0.7 and z is 0.
    EXPECT_EQ(back.z, 0.0f);
    CFMatrix4 rebuilt;
    back.ToMatrix(rebuilt);
    expectNear(rebuilt, m, 2e-6f);
}

} // namespace
