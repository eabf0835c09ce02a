/*
 * Checks the matrix helpers against quaternions and hand-made matrices. Rotations are built from
 * an axis and an angle, turned into matrices by ToMatrix and then recovered, split or combined.
 * Vectors are rows here, so translation sits in the fourth row and the left factor of a product
 * acts first.
 */
#include "lib/zqgl/matrix_ops.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The axis may have any length but zero, since the sine is divided by that length; the angle is in
// radians.
CFQuaternion AxisAngle(float x, float y, float z, float angle) {
    const float l = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle / 2) / l;
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

void ExpectMatrixNear(const CFMatrix4& a, const CFMatrix4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

} // namespace

// The trace of a rotation is 4w x w - 1, so it turns negative once the angle passes 120 degrees.
// An angle of 3.0 gives w = 0.07 and a trace of -0.98, which forces the branch for the largest
// axis; a half turn has w = 0 exactly.
TEST(MatrixToQuaternion, EveryBranchRecoversTheRotation) {
    struct Case {
        const char* branch;
        CFQuaternion q;
    };
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}},
        {"positive trace", AxisAngle(1, 2, 3, 1.0f)},
        {"z largest", AxisAngle(0.1f, 0.2f, 0.97f, 3.0f)},
        {"z half turn", {0, 0, 1, 0}},
        {"y largest", AxisAngle(0.2f, 0.95f, -0.1f, 3.0f)},
        {"y half turn", {0, 1, 0, 0}},
        {"x largest", AxisAngle(0.96f, -0.2f, 0.15f, 2.9f)},
        {"x half turn", {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CFMatrix4 m;
        c.q.ToMatrix(m);
        // The function takes only the 3 x 3 rotation part, packed row by row without the fourth
        // column.
        const float nine[9] = {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
                               m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
        CFQuaternion out;
        ZQGL::MatrixToQuaternion(nine, &out);
        // q and -q are the same rotation; the method gives the one with w >= 0
        // on the trace branch.
        const float sign =
            out.x * c.q.x + out.y * c.q.y + out.z * c.q.z + out.w * c.q.w < 0 ? -1 : 1;
        EXPECT_NEAR(out.x, sign * c.q.x, 1e-5f) << c.branch;
        EXPECT_NEAR(out.y, sign * c.q.y, 1e-5f) << c.branch;
        EXPECT_NEAR(out.z, sign * c.q.z, 1e-5f) << c.branch;
        EXPECT_NEAR(out.w, sign * c.q.w, 1e-5f) << c.branch;
    }
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CFQuaternion out;
    ZQGL::MatrixToQuaternion(identity, &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, 1.0f);
}

TEST(MatrixOps, DecomposeGivesRotationAndFourthRow) {
    CFMatrix4 m;
    const CFQuaternion q = AxisAngle(0, 1, 0, 0.7f);
    q.ToMatrix(m);
    m.m[3][0] = 5;
    m.m[3][1] = -6;
    m.m[3][2] = 7;
    CFQuaternion r;
    float t[4];
    ZQGL::DecomposeMatrix(&m, &r, t);
    EXPECT_NEAR(r.y, q.y, 1e-6f);
    EXPECT_NEAR(r.w, q.w, 1e-6f);
    EXPECT_EQ(t[0], 5.0f);
    EXPECT_EQ(t[1], -6.0f);
    EXPECT_EQ(t[2], 7.0f);
    EXPECT_EQ(t[3], 1.0f);
}

TEST(MatrixOps, ProductsScalesAndTranslationsComposeInRowVectorOrder) {
    CFMatrix4 rot;
    AxisAngle(0, 0, 1, 1.5707964f).ToMatrix(rot); // x -> y
    CFMatrix4 m = rot;
    // The origin moves to (1, 0, 0) and is then turned to (0, 1, 0). In the other order it would
    // end at (1, 0, 0).
    ZQGL::PreTranslateMatrix(&m, 1, 0, 0); // first translate, then rotate
    CFVector4 in[2] = {{0, 0, 0, 1}, {1, 0, 0, 0}}, out[2];
    ZQGL::TransformVectors(&m, 2, out, in);
    EXPECT_NEAR(out[0].x, 0, 1e-6f);
    EXPECT_NEAR(out[0].y, 1, 1e-6f);
    EXPECT_NEAR(out[1].y, 1, 1e-6f); // a direction ignores the translation

    // The scales differ on purpose of the check: scale times rotation has 2 at [0][1], rotation
    // times scale would have 3. All three ways of building the product must give the first.
    CFMatrix4 s = rot;
    ZQGL::PreScaleMatrix(&s, 2, 3, 4, 1);
    CFMatrix4 scale;
    ZQGL::SetScaleMatrix(&scale, 2, 3, 4, 1);
    CFMatrix4 expected = scale;
    ZQGL::MultiplyMatrix(&expected, &rot);
    ExpectMatrixNear(s, expected);
    CFMatrix4 pre = rot;
    ZQGL::PreMultiplyMatrix(&pre, &scale);
    ExpectMatrixNear(pre, expected);

    // The product is not symmetric, so a transpose that did nothing would show: the 2 at [0][1]
    // has to arrive at [1][0].
    CFMatrix4 t = expected, copy;
    ZQGL::TransposeMatrix(&t);
    ZQGL::CopyMatrix(&copy, &t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(copy.m[i][j], expected.m[j][i]);

    CFMatrix4 last;
    EXPECT_EQ(ZQGL::SetLastElementMatrix(&last), 0);
    EXPECT_EQ(last.m[3][3], 1.0f);
    EXPECT_EQ(last.m[0][0], 0.0f);
}
