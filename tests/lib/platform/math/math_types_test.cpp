/*
 * Exercises the vector, matrix, quaternion and plane types together with the free MATH_ functions
 * that work on them. Small builders make rotations and translations whose effect is known by hand,
 * and results are compared either within a tolerance or bit for bit where two routes must agree
 * exactly. Several tests pass the same object as input and output, because that aliasing is part
 * of what is promised. Quaternions are mostly judged through the matrices they produce, since a
 * quaternion and its negation are the same rotation.
 */
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/plane.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void expectNear(const CFMatrix4& a, const CFMatrix4& b, float eps = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "element " << r << c;
        }
    }
}

void expectNear(const CFVector3& a, const CFVector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Compares bits, so 0.0 and -0.0 count as different, and a difference in the last place of one
// element is enough to fail.
bool same(const CFMatrix4& a, const CFMatrix4& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

CFMatrix4 rotationZ(float a) { // row vectors: x axis goes to (cos, sin, 0)
    const float c = std::cos(a), s = std::sin(a);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The offset sits in the fourth row, where a row vector (x, y, z, 1) picks it up through its last
// component.
CFMatrix4 translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST(Vector3, NormalizeAndSetLengthLeaveZeroAlone) {
    CFVector3 v{0, 0, 0};
    // Both calls return the length the vector had before the change. A zero vector has no
    // direction to scale, so it must come back as zeros and not as the NaN of 0 / 0.
    EXPECT_EQ(v.Normalize(), 0.0f);
    EXPECT_EQ(v.SetLength(5.0f), 0.0f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);

    CFVector3 w{3, 0, 4};
    EXPECT_EQ(w.Normalize(), 5.0f);
    expectNear(w, {0.6f, 0, 0.8f});
    // The length before this call is 1 from the step above; scaling by 10 takes (0.6, 0, 0.8) to
    // (6, 0, 8).
    EXPECT_FLOAT_EQ(w.SetLength(10.0f), 1.0f);
    expectNear(w, {6, 0, 8});
}

TEST(Vector4, ArithmeticKeepsTheFirstW) {
    CFVector4 out;
    const CFVector4 a{1, 2, 3, 7}, b{10, 20, 30, 9};
    CFVector4::Add(out, a, b);
    EXPECT_EQ(out.x, 11);
    EXPECT_EQ(out.z, 33);
    // w is copied from the first operand, not summed: 7, where a four-component add would give 16.
    EXPECT_EQ(out.w, 7);
    CFVector4::Sub(out, b, a);
    EXPECT_EQ(out.y, 18);
    EXPECT_EQ(out.w, 9);
    CFVector4::Scale(out, a, 2);
    EXPECT_EQ(out.z, 6);
    EXPECT_EQ(out.w, 7);
    // x is the constant term and w the cubic one: 1 + 2*2 + 3*4 + 4*8 = 49.
    EXPECT_EQ(CFVector4(1, 2, 3, 4).EvaluateCubic(2), 1 + 2 * (2 + 2 * (3 + 2 * 4)));
}

// Row vectors multiply from the left and A * B applies A first.
TEST(Matrix4, RowVectorConventionAndProductOrder) {
    // The float cosine of this angle is tiny but not zero, so the results below are compared
    // within a tolerance.
    const CFMatrix4 rot = rotationZ(std::acos(0.0f)); // quarter turn: x -> y
    const CFMatrix4 move = translation(10, 0, 0);
    const CFVector3 p{1, 0, 0};

    expectNear(p.TransformPoint(rot), {0, 1, 0});
    // Rotate first, then move.
    expectNear(p.TransformPoint(rot.Multiply(move)), {10, 1, 0});
    // Move first, then rotate.
    expectNear(p.TransformPoint(move.Multiply(rot)), {0, 11, 0});
    CFMatrix4 c;
    c.SetConcatenated(rot, move); // applies move, then rot
    expectNear(c, move.Multiply(rot));
    CFMatrix4 inl = rot;
    inl.MultiplyInline(move);
    expectNear(inl, rot.Multiply(move));
    CFMatrix4 out;
    EXPECT_EQ(&rot.Multiply(out, move), &out);
    expectNear(out, rot.Multiply(move));

    // Directions skip the translation row; the transposed form undoes a rotation.
    const CFVector4 n = rot.Multiply(move).TransformNormal({1, 0, 0});
    EXPECT_NEAR(n.y, 1, 1e-6f);
    EXPECT_EQ(n.w, 1.0f);
    const CFVector4 back = rot.TransformNormalTransposed({0, 1, 0});
    EXPECT_NEAR(back.x, 1, 1e-6f);
    // Taking off the move leaves (0, 1, 0), and turning back gives the starting point.
    expectNear(rot.Multiply(move).InverseTransformPoint({10, 1, 0}), p);

    // The translation row is weighted by w: 1 + 2 * 10 = 21.
    const CFVector4 h = CFVector4(1, 0, 0, 2).Transform(move);
    EXPECT_EQ(h.x, 21);
    EXPECT_EQ(h.w, 2);
}

TEST(Matrix4, MatrixMultiplyAllowsItsOutputToBeEitherOperand) {
    const CFMatrix4 a = rotationZ(0.3f).Multiply(translation(1, 2, 3));
    const CFMatrix4 b = rotationZ(-1.1f).Multiply(translation(-4, 5, 0.5f)).Scaled(1.5f);
    // The product into a third matrix is the reference. A routine that wrote elements straight
    // into an operand would read back its own results for later ones, and the aliased products
    // would differ.
    CFMatrix4 separate;
    MATH_matrixmultiply(&a, &b, &separate);
    CFMatrix4 intoB = b;
    MATH_matrixmultiply(&a, &intoB, &intoB);
    CFMatrix4 intoA = a;
    MATH_matrixmultiply(&intoA, &b, &intoA);
    EXPECT_TRUE(same(separate, intoB));
    EXPECT_TRUE(same(separate, intoA));
    // Here both inputs and the output are one object, the tightest overlap.
    CFMatrix4 sq = a, sqExpected;
    MATH_matrixmultiply(&a, &a, &sqExpected);
    MATH_matrixmultiply(&sq, &sq, &sq);
    EXPECT_TRUE(same(sq, sqExpected));

    // The animation hook takes (out, a, b) and forms b * a.
    CFMatrix4 hooked;
    // With b passed before a, the hook's order gives a * b, the same product as the reference.
    ZQGLAnim::gpMatrixMultiply(&hooked, &b, &a);
    EXPECT_TRUE(same(hooked, separate));
}

// The simulation's bone matrices go through the product: each element must be
// the left-to-right sum of its four products, bit for bit, over awkward values
// (tiny, huge, negative zero, mixed signs that cancel).
TEST(Matrix4, MatrixMultiplySumsEachElementLeftToRight) {
    // A fixed non-zero seed makes every run use the same values; the xorshift steps below would
    // stay at zero for ever if started from zero.
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float scales[] = {1e-30f, 1e-3f, 1.0f, 3e3f, 1e30f, -0.0f};
        // The first factor runs from -1000/7 to 1000/7; a remainder of 1700, for example, gives
        // 700 / 7 = 100. Higher bits of x then choose the scale. Two huge entries overflow to
        // infinity when multiplied, and infinities of opposite sign add up to NaN.
        return (float(int(x % 2001) - 1000) / 7.0f) * scales[(x >> 12) % 6];
    };
    for (int trial = 0; trial < 2000; ++trial) {
        CFMatrix4 a, b, out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                a.m[r][c] = next();
                b.m[r][c] = next();
            }
        MATH_matrixmultiply(&a, &b, &out);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // volatile makes each partial sum pass through a stored float, so the additions
                // keep the written order and carry no extra precision from one to the next.
                volatile float s = a.m[r][0] * b.m[0][c];
                s = s + a.m[r][1] * b.m[1][c];
                s = s + a.m[r][2] * b.m[2][c];
                s = s + a.m[r][3] * b.m[3][c];
                // A plain copy, because memcmp does not take a pointer to volatile.
                const float want = s;
                // The bits are compared because NaN never equals itself and -0.0 equals 0.0.
                // ASSERT ends the test at the first mismatch, where EXPECT could report up to
                // 32000 of them.
                ASSERT_EQ(std::memcmp(&out.m[r][c], &want, 4), 0)
                    << "trial " << trial << " element " << r << c;
            }
    }
}

TEST(Matrix4, FromAxisAngleTurnsByDegreesAboutTheNormalisedAxis) {
    CFMatrix4 m;
    CFMatrix4::FromAxisAngle(m, 90, 1, 0, 0);
    // A positive angle about x carries y towards z, which fixes the sense of rotation.
    expectNear(m.TransformVector3(CFVector3(0, 1, 0)), CFVector3(0, 0, 1));
    CFMatrix4::FromAxisAngle(m, 90, 0, 5, 0); // the axis need not be a unit vector
    expectNear(m.TransformVector3(CFVector3(1, 0, 0)), CFVector3(0, 0, -1));
    CFMatrix4::FromAxisAngle(m, 120, 1, 1, 1); // the axes go round
    expectNear(m.TransformVector3(CFVector3(1, 0, 0)), CFVector3(0, 1, 0));
    EXPECT_EQ(m.m[3][0], 0);
    EXPECT_EQ(m.m[3][3], 1);
    CFMatrix4::FromAxisAngle(m, 0, 0, 0, 1);
    expectNear(m, g_IdentityMatrix);
    // A zero axis cannot be normalised, so the 45 degrees are ignored and the result is the
    // identity.
    CFMatrix4::FromAxisAngle(m, 45, 0, 0, 0); // no axis
    expectNear(m, g_IdentityMatrix);
}

TEST(Matrix4, InvertRefusesNearSingularMatrices) {
    // The determinant of this diagonal matrix is 0.000009, just under the limit. A refusal returns
    // 0 and must leave the matrix as it was, so callers can go on using it.
    CFMatrix4 m{0.000009f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const CFMatrix4 before = m;
    EXPECT_EQ(m.Invert(), 0);
    EXPECT_TRUE(same(m, before));

    // A determinant of exactly 0.00001 is still accepted, so the limit itself is on the invertible
    // side.
    CFMatrix4 edge{0.00001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(edge.Determinant(), 0.00001f);
    EXPECT_EQ(edge.Invert(), 1);
    EXPECT_FLOAT_EQ(edge.m[0][0], 100000.0f);

    // The 0.5 in the last column makes this more than a rotation and move, so the full inverse is
    // needed. Its determinant is 25 - 0.5 * 55 = -2.5; a signed comparison with the limit would
    // wrongly refuse it.
    const CFMatrix4 general{2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 0, 5, -2, 1, 1};
    CFMatrix4 inv = general;
    ASSERT_EQ(inv.Invert(), 1);
    expectNear(general.Multiply(inv), g_IdentityMatrix);
    expectNear(inv.Multiply(general), g_IdentityMatrix);
    EXPECT_FLOAT_EQ(general.Determinant(), -2.5f);
}

TEST(Matrix4, RigidInverseTransposeAndOrthonormalize) {
    const CFMatrix4 rigid = rotationZ(0.7f).Multiply(translation(3, -4, 5));
    CFMatrix4 inv;
    // For a rotation plus a move, the inverse is the transposed rotation with the offset turned
    // back and negated.
    rigid.InvertRigid(inv);
    expectNear(rigid.Multiply(inv), g_IdentityMatrix);
    CFMatrix4 self = rigid;
    // Inverting into itself must match the separate result exactly.
    self.InvertRigid(self);
    EXPECT_TRUE(same(self, inv));

    CFMatrix4 t = rigid;
    // Only the 3x3 part is transposed; the translation row stays in place.
    t.TransposeRotation();
    EXPECT_EQ(t.m[0][1], rigid.m[1][0]);
    EXPECT_EQ(t.m[3][0], rigid.m[3][0]);
    CFMatrix4 rt;
    // Unlike TransposeRotation, this takes nothing but the rotation from its source: the offset is
    // cleared and the corner set to 1.
    rt.SetRotationTransposed(rigid);
    EXPECT_EQ(rt.m[1][0], rigid.m[0][1]);
    EXPECT_EQ(rt.m[3][0], 0.0f);
    EXPECT_EQ(rt.m[3][3], 1.0f);
    CFMatrix4 tr;
    MATH_transpose(&rigid, &tr);
    EXPECT_EQ(tr.m[0][3], rigid.m[3][0]);
    // An in-place transpose must swap pairs; copying one way would lose half the elements. Doing
    // it twice restores the original bits.
    MATH_transpose(&tr, &tr);
    EXPECT_TRUE(same(tr, rigid));

    // Row 0 only shrinks from length 2 to 1. Row 1 also loses its part along row 0, going from (1,
    // 1, 0) to (0, 1, 0). Row 2 shrinks from 7 to 1, and the translation row is untouched.
    CFMatrix4 skew{2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 7, 0, 9, 8, 7, 1};
    skew.Orthonormalize();
    expectNear(skew, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 8, 7, 1});
}

TEST(Matrix3, ProductsAndTransposedTransform) {
    CFMatrix3 a, b;
    a.FromMatrix4(rotationZ(0.4f));
    b.FromMatrix4(rotationZ(0.5f));
    CFMatrix3 ab;
    // Turns about one axis add up, so 0.4 and 0.5 must give 0.9.
    a.Multiply(b, ab);
    CFMatrix3 expected;
    expected.FromMatrix4(rotationZ(0.9f));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(ab.m[r][c], expected.m[r][c], 1e-6f);
        }
    }
    CFMatrix3 sp;
    // Takes a 4x4 right operand but must agree with the 3x3 product to the bit.
    sp.SetProduct(a, rotationZ(0.5f));
    EXPECT_EQ(std::memcmp(&sp, &ab, sizeof sp), 0);
    const CFVector3 v{1, 2, 3};
    CFVector3 back;
    // The transpose of a rotation is its inverse, so this undoes Transform3.
    a.TransformTransposed(v.Transform3(a), back);
    expectNear(back, v);
    CFMatrix3 at;
    a.Transpose(at);
    CFVector3 tv;
    a.TransformTransposed(v, tv);
    expectNear(v.Transform3(at), tv);
    EXPECT_EQ(a.TransformTransposed4(v).w, 1.0f);
}

TEST(Quaternion, MatrixRoundTripsAndBranches) {
    CFQuaternion q;
    q.FromMatrix4(g_IdentityMatrix);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);

    // Half turn about y: the y branch.
    CFMatrix4 half{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    // The diagonal of the rotation sums to -1, which makes w zero, so a conversion that divides by
    // w cannot be used here.
    q.FromMatrix4(half);
    EXPECT_EQ(q.y, 1.0f);
    EXPECT_EQ(q.w, 0.0f);
    CFMatrix4 m;
    q.ToMatrix(m);
    expectNear(m, half);

    // Rotation about z by a: q = (0, 0, sin a/2, cos a/2) maps x to (cos a, sin a).
    const float a = 0.8f;
    const CFQuaternion qz{0, 0, std::sin(a / 2), std::cos(a / 2)};
    qz.ToMatrix(m);
    expectNear(m, rotationZ(a));
    CFMatrix3 m3;
    qz.ToMatrix3(m3);
    EXPECT_EQ(m3.m[0][1], m.m[0][1]);
    expectNear(qz.GetAxisY(), {m.m[1][0], m.m[1][1], m.m[1][2]});
    CFMatrix4 part = translation(1, 2, 3);
    // Replaces the 3x3 part and keeps the translation already in the matrix.
    qz.SetRotationPart(part);
    EXPECT_EQ(part.m[3][1], 2.0f);
    EXPECT_EQ(part.m[0][0], m.m[0][0]);

    // Every branch of the matrix-to-quaternion conversion rebuilds the matrix.
    const CFQuaternion samples[] = {{0.1f, 0.2f, 0.3f, 0.927f},
                                    {0.9f, 0.1f, -0.3f, 0.2f},
                                    {0.2f, -0.9f, 0.1f, 0.3f},
                                    {-0.1f, 0.3f, 0.9f, 0.2f}};
    // Each sample has a different largest component: w, x, y, then z. The copy is needed because
    // Normalize changes it, and matrices are compared because the conversion may return the
    // negated quaternion.
    for (CFQuaternion s : samples) {
        s.Normalize();
        s.ToMatrix(m);
        CFQuaternion back;
        back.FromMatrix4(m);
        CFMatrix4 rebuilt;
        back.ToMatrix(rebuilt);
        expectNear(rebuilt, m);
    }
}

// r (x) q is q followed by r: its matrix is M(q) * M(r).
TEST(Quaternion, HamiltonProductMatchesMatrixOrder) {
    CFQuaternion q{0.1f, 0.5f, -0.2f, 0.8f}, r{-0.4f, 0.1f, 0.6f, 0.5f};
    q.Normalize();
    r.Normalize();
    CFQuaternion qr;
    CFQuaternion::Multiply(qr, q, r);
    CFMatrix4 mq, mr, mqr;
    q.ToMatrix(mq);
    r.ToMatrix(mr);
    qr.ToMatrix(mqr);
    expectNear(mqr, mq.Multiply(mr));
    CFQuaternion alias = q;
    // The output may be the first operand, so the product must be complete before it is stored.
    CFQuaternion::Multiply(alias, alias, r);
    EXPECT_EQ(std::memcmp(&alias, &qr, sizeof qr), 0);
}

TEST(Quaternion, SlerpAndLerp) {
    const CFQuaternion q{0.0f, 0.6f, 0.0f, 0.8f};
    CFQuaternion out;
    // With equal ends the angle between them is zero, and the usual slerp weights would divide by
    // its sine. The result must be q to the bit.
    out.Slerp(q, q, 0.37f);
    EXPECT_EQ(std::memcmp(&out, &q, sizeof q), 0);
    // The negated target is the same rotation, so its sign is flipped first and nothing moves.
    out.Slerp(q, {-q.x, -q.y, -q.z, -q.w}, 0.37f);
    EXPECT_EQ(std::memcmp(&out, &q, sizeof q), 0);

    // Halfway between identity and a turn of 1 about z is a turn of 0.5.
    const CFQuaternion id{0, 0, 0, 1}, turn{0, 0, std::sin(0.5f), std::cos(0.5f)};
    // Quaternions hold half angles: a turn of 1 stores sin 0.5, and half of that turn stores sin
    // 0.25.
    out.Slerp(id, turn, 0.5f);
    EXPECT_NEAR(out.z, std::sin(0.25f), 1e-6f);
    EXPECT_NEAR(out.w, std::cos(0.25f), 1e-6f);
    // The shorter arc: the negated target gives the same result.
    CFQuaternion neg;
    neg.Slerp(id, {0, 0, -turn.z, -turn.w}, 0.5f);
    EXPECT_NEAR(neg.z, out.z, 1e-6f);
    EXPECT_NEAR(neg.w, out.w, 1e-6f);
    // A plain componentwise blend that is not renormalised: w is 0.75 + 0.25 * 0.8776 = 0.9694.
    out.Lerp(id, turn, 0.25f);
    EXPECT_FLOAT_EQ(out.w, 0.75f + 0.25f * turn.w);

    CFQuaternion tiny{0, 0, 0, 0.000001f};
    // A length this close to zero is left alone rather than scaled up to 1.
    tiny.Normalize();
    EXPECT_EQ(tiny.w, 0.000001f);
}

TEST(Quaternion, FromVectorsTurnsAtMostTheLimit) {
    const CFVector3 a{1, 0, 0}, b{0, 1, 0};
    CFQuaternion q;
    q.FromVectors(a, b, 3.0f); // limit above the angle: the whole quarter turn
    CFMatrix4 m;
    q.ToMatrix(m);
    expectNear(a.TransformPoint(m), b);

    // Shortened: the cosine is raised to cos(limit) while the axis keeps its length.
    q.FromVectors(a, b, 0.5f);
    EXPECT_EQ(q.x, 0.0f);
    // The cross product of a and b has length 1, so the ratio is 1 / 1.8776, about 0.533, the
    // tangent of half the turn.
    EXPECT_NEAR(q.z / q.w, 1 / (1 + std::cos(0.5f)), 1e-6f);
    q.ToMatrix(m);
    const CFVector3 partial = a.TransformPoint(m);
    EXPECT_GT(partial.x, 0.0f);
    EXPECT_GT(partial.y, 0.0f);

    // Opposite directions under a limit of a half turn have no half-angle; a
    // half turn across a still takes a to b.
    q.FromVectors(a, {-1, 0, 0}, 3.14159265f);
    q.ToMatrix(m);
    expectNear(a.TransformPoint(m), {-1, 0, 0});
}

TEST(Plane, BuildersAndIntersections) {
    CFPlane p;
    p.Set(0, 2, 0, 0, 5, 0); // y = 2, normal up
    EXPECT_EQ(p.n.y, 1.0f);
    EXPECT_EQ(p.d, -2.0f);
    // The normal is stored as given, without normalising, so d scales with it: -(3 * 2) = -6.
    p.SetFromPointNormal({0, 2, 0}, {0, 3, 0});
    EXPECT_EQ(p.n.y, 3.0f);
    EXPECT_EQ(p.d, -6.0f);
    // The winding decides the side: (p1 - p0) x (p2 - p0) is (0, 0, -1) x (-1, 0, -1) = (0, 1, 0).
    // Swapping two points would flip the normal.
    p.SetFromPoints({1, 2, 1}, {1, 2, 0}, {0, 2, 0});
    expectNear(p.n, {0, 1, 0});
    EXPECT_FLOAT_EQ(p.d, -2.0f);

    // Values no hit here can produce, so a write on a miss would show.
    CFVector3 hit{-9, -9, -9};
    float t = -1;
    EXPECT_EQ(p.IntersectRay({0, 5, 0}, {0, -1, 0}, &hit, &t), 1);
    expectNear(hit, {0, 2, 0});
    EXPECT_EQ(t, 3.0f);
    // Pointing away from the front, or starting behind: no hit, nothing written.
    hit = {-9, -9, -9};
    t = -1;
    EXPECT_EQ(p.IntersectRay({0, 5, 0}, {0, 1, 0}, &hit, &t), 0);
    EXPECT_EQ(p.IntersectRay({0, 1, 0}, {0, -1, 0}, &hit, &t), 0);
    EXPECT_EQ(p.RayDistance({0, 1, 0}, {0, -1, 0}, &t), 0);
    EXPECT_EQ(hit.x, -9.0f);
    EXPECT_EQ(t, -1.0f);
    // t counts lengths of the direction vector: 4 units down at 2 per step is 2.
    EXPECT_EQ(p.RayDistance({0, 6, 0}, {0, -2, 0}, &t), 1);
    EXPECT_EQ(t, 2.0f);

    // The line test works from either side and in either direction.
    EXPECT_EQ(p.IntersectLine({3, 0, 0}, {0, 1, 0}, &hit, &t), 1);
    expectNear(hit, {3, 2, 0});
    // Almost parallel to the plane, so it counts as a miss although the exact crossing lies at t =
    // 400000.
    EXPECT_EQ(p.IntersectLine({3, 0, 0}, {1, 0.000005f, 0}, &hit, &t), 0);

    // The second argument is an end point, not a direction; read as a direction it would point up,
    // away from the plane.
    EXPECT_TRUE(p.IntersectSegment({0, 5, 0}, {0, 1, 0}, &hit));
    expectNear(hit, {0, 2, 0});
    EXPECT_FALSE(p.IntersectSegment({0, 5, 0}, {0, 3, 0}, &hit)); // stops short
    EXPECT_FALSE(p.IntersectSegment({0, 1, 0}, {0, 5, 0}, &hit)); // from behind
}

TEST(MathProc, VectorHelpers) {
    const CFVector3 arr[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const CFVector3 one{1, 1, 1};
    CFVector3 out;
    // The return value points one past the first input, so a caller can step through an array.
    EXPECT_EQ(MATH_add(&arr[0], &one, &out), &arr[1]);
    expectNear(out, {2, 3, 4});
    EXPECT_EQ(MATH_sub(&arr[1], &one, &out), &arr[2]);
    expectNear(out, {3, 4, 5});
    CFVector3 diffs[3];
    MATH_arraysub(3, arr, &one, diffs);
    expectNear(diffs[2], {6, 7, 8});
    float dots[3];
    MATH_dotarray(3, arr, &one, dots);
    EXPECT_EQ(dots[1], 15.0f);
    CFVector3 x{1, 0, 0}, y{0, 1, 0};
    MATH_cross(&x, &y, &out);
    expectNear(out, {0, 0, 1});
    const CFVector3 v{3, 4, 12};
    EXPECT_EQ(MATH_length(&v), 13.0f);
    EXPECT_EQ(MATH_length3d(&v), 13.0f);
    MATH_normalcopy(&v, &out);
    expectNear(out, {3.0f / 13, 4.0f / 13, 12.0f / 13});

    const CFMatrix4 m = rotationZ(0.5f).Multiply(translation(1, 2, 3));
    CFVector3 p = arr[1];
    // Input and output may be the same vector, and TransformPoints below likewise works in place.
    EXPECT_EQ(MATH_transformvector3(&p, &m, &p), &p);
    expectNear(p, arr[1].TransformPoint(m));
    CFVector3 pts[3] = {arr[0], arr[1], arr[2]};
    m.TransformPoints(pts, pts, 3);
    expectNear(pts[2], arr[2].TransformPoint(m));
    CFVector3 viaProc;
    expectNear(*CFMATRIX_TransformPoint(&viaProc, &m, &arr[0]), arr[0].TransformPoint(m));

    CFMatrix3 ry;
    MATH_rotationy(&ry, 0.3f);
    // The minus sign sends x towards -z, the same sense as FromAxisAngle about y.
    EXPECT_EQ(ry.m[0][2], -MATH_sin(0.3f));
    EXPECT_EQ(ry.m[2][0], MATH_sin(0.3f));
    EXPECT_EQ(ry.m[1][1], 1.0f);
    EXPECT_EQ(ry.m[0][1], 0.0f);
    MATH_transform3(&x, &ry, &out);
    EXPECT_EQ(out.x, MATH_cos(0.3f));
}

#if defined(__x86_64__)
TEST(MathProc, InitSetsTheFloatingPointModeAndTheHook) {
    // The control register belongs to the whole thread, so it is put back before the checks;
    // otherwise later tests would run with denormals flushed to zero.
    const unsigned saved = _mm_getcsr();
    // Cleared first, so the check at the end shows that MATH_init itself set the hook.
    ZQGLAnim::gpMatrixMultiply = nullptr;
    MATH_init();
    const unsigned mode = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(mode & 0xFFFF, 0x9FC0u); // exceptions masked, FTZ, DAZ, nearest
    EXPECT_EQ(ZQGLAnim::gpMatrixMultiply, &MATH_matrixmultiplyhook);
}
#endif

} // namespace
