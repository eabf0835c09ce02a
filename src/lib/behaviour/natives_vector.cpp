// Library 896: vectors, 4 x 4 matrices (row by row, row 3 the translation,
// points are row vectors), quaternions (x, y, z, w) and angle triples.
#include "lib/behaviour/library.h"
#include "lib/behaviour/natives.h"

#include <cmath>
#include <iterator>

namespace natives {

namespace {

// Supplies the vector, matrix, quaternion and angle natives of library 896. The structs mirror the
// byte layout of the values, so Get and Put copy them whole between the argument and result
// buffers and small pure helpers do the arithmetic on copies. InitVector ties the helpers to item
// numbers in one table, registers it and asks for the report. Rotations from quaternions, axes and
// angles share one convention: a positive quarter turn about z takes x to y.
struct V3 {
    float x, y, z;
};
struct Q4 {
    float x, y, z, w;
};
struct M4 {
    float m[4][4];
};

// Copies instead of casting, as the arguments promise no alignment. The argument must hold at
// least sizeof(T) bytes.
template <typename T> T Get(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// The size follows from the deduced type, so a float expression writes 4 bytes, a V3 12 and an M4
// 64. An int or double expression would silently change the result's format.
template <typename T> void Put(std::uint8_t* r, const T& v) {
    std::memcpy(r, &v, sizeof v);
}

V3 Add(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 Sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Scale(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(V3 a) {
    return std::sqrt(Dot(a, a));
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector with length. For (0, 0, 0) the factor 1 / 0 is infinity, and 0 times infinity
// gives NaN in each component.
V3 Normalise(V3 a) {
    return Scale(a, 1 / Length(a));
}
// The result is in radians, from 0 to pi. Dividing by both lengths spares the caller normalising:
// (1, 0, 0) and (0, 2, 0) give acos(0 / 2), about 1.5708.
float Angle(V3 a, V3 b) {
    return std::acos(Dot(a, b) / (Length(a) * Length(b)));
}

M4 Identity() {
    M4 m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}
// Fills the 3 x 3 part; the identity underneath leaves no translation and a last column of 0, 0,
// 0, 1.
M4 Rows(V3 r0, V3 r1, V3 r2) {
    M4 m = Identity();
    const V3 rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = rows[i].x;
        m.m[i][1] = rows[i].y;
        m.m[i][2] = rows[i].z;
    }
    return m;
}
V3 Row(const M4& m, int i) {
    return {m.m[i][0], m.m[i][1], m.m[i][2]};
}
// With row vectors the product applies a first and b second. The sums build up in r, which
// therefore has to start at zero.
M4 Multiply(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}
V3 Transform(V3 p, const M4& m) {
    // The fourth component 1 brings in row 3: with an identity whose row 3 is (5, 0, 0, 1), the
    // point (1, 2, 3) becomes (6, 2, 3). Column 3 is not used and there is no division by w.
    const float v[4] = {p.x, p.y, p.z, 1};
    float out[3] = {};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 4; ++k)
            out[j] += v[k] * m.m[k][j];
    return {out[0], out[1], out[2]};
}
// Expects a unit quaternion, as the formula does not divide by the length. For (0, 0, 0.7071,
// 0.7071), row 0 comes out as (0, 1, 0).
M4 QuatMatrix(Q4 q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Rows({1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)});
}
// Equals a turn by a about x, then by b about y, then by c about z, multiplied out. With two of
// the angles zero it is a plain turn about one axis, which is how items 931 to 933 use it.
M4 AngleMatrix(float a, float b, float c) {
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b),
                cc = std::cos(c), sc = std::sin(c);
    return Rows({cc * cb, sc * cb, -sb}, {cc * sa * sb - ca * sc, sc * sa * sb + ca * cc, sa * cb},
                {cc * ca * sb + sa * sc, sc * ca * sb - sa * cc, ca * cb});
}
M4 AxisMatrix(V3 axis, float angle) {
    // Returns before the axis is normalised, so a zero axis is allowed with a zero angle.
    if (angle == 0)
        return Identity();
    const V3 u = Normalise(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const float x = u.x, y = u.y, z = u.z;
    return Rows({c + x * x * t, x * y * t + z * s, x * z * t - y * s},
                {x * y * t - z * s, c + y * y * t, y * z * t + x * s},
                {x * z * t + y * s, y * z * t - x * s, c + z * z * t});
}
float QDot(Q4 a, Q4 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
Q4 QScale(Q4 a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
Q4 QAdd(Q4 a, Q4 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Q4 QNormalise(Q4 a) {
    return QScale(a, 1 / std::sqrt(QDot(a, a)));
}
// Half the angle goes into the sine and cosine. There is no shortcut for a zero angle as in
// AxisMatrix, so the axis must have length in any case.
Q4 QAxisAngle(V3 axis, float angle) {
    const V3 u = Scale(Normalise(axis), std::sin(angle / 2));
    return {u.x, u.y, u.z, std::cos(angle / 2)};
}
Q4 QLerp(Q4 a, Q4 b, float t) {
    // A quaternion and its negative are the same rotation. When the dot product is not positive,
    // the second form works out to (1 - t) * a - t * b, which heads for -b and so takes the
    // shorter way round.
    if (QDot(a, b) > 0)
        return QNormalise(QAdd(a, QScale(QAdd(b, QScale(a, -1)), t)));
    return QNormalise(QAdd(a, QScale(QAdd(a, b), -t)));
}
// Shifts from by one turn when that brings it nearer to to. From 3 to -3 the difference 6 exceeds
// kPi, so 3 becomes about -3.2832, only 0.2832 away. One turn is the most it shifts, so both
// angles should already lie within a turn of each other.
float WrapToward(float from, float to) {
    constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
    if (from - to > kPi)
        return from - kTwoPi;
    if (to - from > kPi)
        return from + kTwoPi;
    return from;
}

using A = const void* const*;
using R = std::uint8_t*;

} // namespace

void InitVector() {
    // Each entry carries its own item number, so the table may skip numbers, as it does from 917
    // to 923.
    static const FunctionEntry entries[] = {
        // Vectors.
        {896, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).x); }},
        {897, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).y); }},
        {898, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).z); }},
        {899, [](A a, R r, std::uint32_t) { Put(r, V3{F(a[0]), F(a[1]), F(a[2])}); }},
        {900, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.x = F(a[1]); Put(r, v); }},
        {901, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.y = F(a[1]); Put(r, v); }},
        {902, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.z = F(a[1]); Put(r, v); }},
        {903, [](A a, R r, std::uint32_t) {
             // Exact comparison without a tolerance; a NaN in either vector makes them unequal.
             const V3 p = Get<V3>(a[0]), q = Get<V3>(a[1]);
             PutW(r, p.x == q.x && p.y == q.y && p.z == q.z);
         }},
        {904, [](A a, R r, std::uint32_t) { Put(r, Add(Get<V3>(a[0]), Get<V3>(a[1]))); }},
        {905, [](A a, R r, std::uint32_t) { Put(r, Sub(Get<V3>(a[0]), Get<V3>(a[1]))); }},
        {906, [](A a, R r, std::uint32_t) { Put(r, Scale(Get<V3>(a[0]), F(a[1]))); }},
        {907, [](A a, R r, std::uint32_t) { Put(r, Sub(V3{0, 0, 0}, Get<V3>(a[0]))); }},
        {908, [](A a, R r, std::uint32_t) { Put(r, Normalise(Get<V3>(a[0]))); }},
        {909, [](A a, R r, std::uint32_t) { Put(r, Dot(Get<V3>(a[0]), Get<V3>(a[1]))); }},
        {910, [](A a, R r, std::uint32_t) { Put(r, Cross(Get<V3>(a[0]), Get<V3>(a[1]))); }},
        {911, [](A a, R r, std::uint32_t) { Put(r, Angle(Get<V3>(a[0]), Get<V3>(a[1]))); }},
        {912, [](A a, R r, std::uint32_t) { Put(r, Length(Get<V3>(a[0]))); }},
        {913, [](A a, R r, std::uint32_t) {
             const V3 p = Get<V3>(a[0]);
             Put(r, Add(p, Scale(Sub(Get<V3>(a[1]), p), F(a[2]))));
         }},
        {914, [](A a, R r, std::uint32_t) { Put(r, Transform(Get<V3>(a[0]), Get<M4>(a[1]))); }},
        {915, [](A a, R r, std::uint32_t) {
             const M4 m = QuatMatrix(Get<Q4>(a[0]));
             const V3 v = Get<V3>(a[1]);
             // Weights the rows by the components of v, which is v times the matrix without row 3,
             // so the vector is rotated and not moved.
             Put(r, Add(Add(Scale(Row(m, 0), v.x), Scale(Row(m, 1), v.y)), Scale(Row(m, 2), v.z)));
         }},
        {916, [](A a, R r, std::uint32_t) { std::memcpy(r, a[0], 8); }},
        {917, [](A a, R r, std::uint32_t) {
             // Blends like item 913, here as two weighted terms; t is not limited in either of
             // them.
             const float t = F(a[2]);
             Put(r, Add(Scale(Get<V3>(a[1]), t), Scale(Get<V3>(a[0]), 1 - t)));
         }},
        // Matrices.
        {923, [](A a, R r, std::uint32_t) { Put(r, QuatMatrix(Get<Q4>(a[0]))); }},
        {924, [](A a, R r, std::uint32_t) {
             const M4 p = Get<M4>(a[0]), q = Get<M4>(a[1]);
             bool same = true;
             for (int i = 0; i < 16; ++i)
                 same = same && p.m[i / 4][i % 4] == q.m[i / 4][i % 4];
             PutW(r, same);
         }},
        {925, [](A a, R r, std::uint32_t) {
             // Replaces row 3 as a whole, its last element included; the other three rows stay as
             // they were.
             M4 m = Get<M4>(a[0]);
             const V3 t = Get<V3>(a[1]);
             m.m[3][0] = t.x;
             m.m[3][1] = t.y;
             m.m[3][2] = t.z;
             m.m[3][3] = 1;
             Put(r, m);
         }},
        {926, [](A a, R r, std::uint32_t) { Put(r, Row(Get<M4>(a[0]), 3)); }},
        {927, [](A a, R r, std::uint32_t) { Put(r, Row(Get<M4>(a[0]), 0)); }},
        {928, [](A a, R r, std::uint32_t) { Put(r, Row(Get<M4>(a[0]), 1)); }},
        {929, [](A a, R r, std::uint32_t) { Put(r, Row(Get<M4>(a[0]), 2)); }},
        {930, [](A a, R r, std::uint32_t) {
             const V3 eye{0, 0, 0}, target = Get<V3>(a[0]);
             const float c = std::cos(F(a[1])), s = std::sin(F(a[1]));
             // The second argument tilts the up direction, so the view rolls about z. At angle 0
             // this is (0, 1, 0).
             const V3 up{-s, c, 0}; // (0, 1, 0) turned about z
             // Points from the target back to the eye, so the target lies along negative z. The
             // target must not be at the origin, where there is no direction to normalise.
             const V3 z = Normalise(Sub(eye, target));
             // The target must not lie along up either, as the cross product would be zero. For
             // the target (0, 0, -1) and angle 0, x, y and z are the unit axes and the matrix is
             // the identity.
             const V3 x = Normalise(Cross(up, z));
             // Already of length 1, as z and x are unit vectors at right angles.
             const V3 y = Cross(z, x);
             M4 m = Identity();
             const V3 axes[3] = {x, y, z};
             for (int j = 0; j < 3; ++j) {
                 // The axes go into the columns, so that a row vector times this matrix gives its
                 // dot products with x, y and z.
                 m.m[0][j] = axes[j].x;
                 m.m[1][j] = axes[j].y;
                 m.m[2][j] = axes[j].z;
             }
             // Row 3 is still zero, so this is -eye through the 3 x 3 part.
             const V3 t = Transform(Scale(eye, -1), m);
             m.m[3][0] = t.x;
             m.m[3][1] = t.y;
             m.m[3][2] = t.z;
             Put(r, m);
         }},
        {931, [](A a, R r, std::uint32_t) { Put(r, AngleMatrix(F(a[0]), 0, 0)); }},
        {932, [](A a, R r, std::uint32_t) { Put(r, AngleMatrix(0, F(a[0]), 0)); }},
        {933, [](A a, R r, std::uint32_t) { Put(r, AngleMatrix(0, 0, F(a[0]))); }},
        {934, [](A a, R r, std::uint32_t) { Put(r, AxisMatrix(Get<V3>(a[0]), F(a[1]))); }},
        {935, [](A a, R r, std::uint32_t) {
             const V3 p = Get<V3>(a[0]), q = Get<V3>(a[1]);
             // The turn that takes p to q, about the axis at right angles to both. For two equal
             // vectors such as (1, 0, 0) the cross product and the angle are both 0, and
             // AxisMatrix returns the identity.
             Put(r, AxisMatrix(Cross(p, q), Angle(p, q)));
         }},
        {936, [](A a, R r, std::uint32_t) {
             const M4 m = Get<M4>(a[0]);
             M4 t;
             for (int i = 0; i < 4; ++i)
                 for (int j = 0; j < 4; ++j)
                     t.m[i][j] = m.m[j][i];
             Put(r, t);
         }},
        {937, [](A a, R r, std::uint32_t) {
             const M4 m = Get<M4>(a[0]);
             M4 t = Identity();
             for (int i = 0; i < 3; ++i)
                 for (int j = 0; j < 3; ++j)
                     t.m[i][j] = m.m[j][i];
             for (int j = 0; j < 3; ++j)
                 t.m[3][j] = -m.m[3][j];
             Put(r, t);
         }},
        {938, [](A a, R r, std::uint32_t) { Put(r, Multiply(Get<M4>(a[0]), Get<M4>(a[1]))); }},
        {939, [](A a, R r, std::uint32_t) {
             M4 m = Get<M4>(a[0]);
             // Scales all 16 elements, the translation and the last column included, so this is
             // not a scaling of space.
             for (auto& row : m.m)
                 for (float& e : row)
                     e *= F(a[1]);
             Put(r, m);
         }},
        {940, [](A a, R r, std::uint32_t) {
             M4 m = Get<M4>(a[0]);
             const M4 n = Get<M4>(a[1]);
             for (int i = 0; i < 16; ++i)
                 m.m[i / 4][i % 4] += n.m[i / 4][i % 4];
             Put(r, m);
         }},
        {941, [](A a, R r, std::uint32_t) {
             M4 m = Get<M4>(a[0]);
             const M4 n = Get<M4>(a[1]);
             for (int i = 0; i < 16; ++i)
                 m.m[i / 4][i % 4] -= n.m[i / 4][i % 4];
             Put(r, m);
         }},
        // Quaternions.
        {942, [](A a, R r, std::uint32_t) {
             const Q4 p = Get<Q4>(a[0]), q = Get<Q4>(a[1]);
             PutW(r, p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w);
         }},
        {943, [](A a, R r, std::uint32_t) { Put(r, Row(QuatMatrix(Get<Q4>(a[0])), 0)); }},
        {944, [](A a, R r, std::uint32_t) { Put(r, Row(QuatMatrix(Get<Q4>(a[0])), 1)); }},
        {945, [](A a, R r, std::uint32_t) { Put(r, Row(QuatMatrix(Get<Q4>(a[0])), 2)); }},
        {946, [](A a, R r, std::uint32_t) {
             const Q4 q = Get<Q4>(a[0]);
             Put(r, std::sqrt(QDot(q, q)));
         }},
        {947, [](A a, R r, std::uint32_t) {
             const Q4 p = Get<Q4>(a[0]), q = Get<Q4>(a[1]);
             // Turns by q first and by p second, the reverse of the order in which item 938
             // applies its two matrices.
             Put(r, Q4{p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                       p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                       p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                       p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z});
         }},
        {948, [](A a, R r, std::uint32_t) { Put(r, QScale(Get<Q4>(a[0]), F(a[1]))); }},
        {949, [](A a, R r, std::uint32_t) { Put(r, QAxisAngle(Get<V3>(a[0]), F(a[1]))); }},
        {950, [](A a, R r, std::uint32_t) {
             const V3 p = Get<V3>(a[0]), q = Get<V3>(a[1]);
             Put(r, QAxisAngle(Cross(p, q), Angle(p, q)));
         }},
        {951, [](A a, R r, std::uint32_t) {
             const Q4 q = Get<Q4>(a[0]);
             // In a unit quaternion w is the cosine of half the angle, so the divisor is the sine
             // of that half, the factor QAxisAngle put on the axis. It needs a real turn: at w = 1
             // the divisor is 0.
             Put(r, Scale(V3{q.x, q.y, q.z}, 1 / std::sin(std::acos(q.w))));
         }},
        {952, [](A a, R r, std::uint32_t) { Put(r, 2 * std::acos(Get<Q4>(a[0]).w)); }},
        {953, [](A a, R r, std::uint32_t) { Put(r, QNormalise(Get<Q4>(a[0]))); }},
        {954, [](A a, R r, std::uint32_t) {
             const Q4 q = Get<Q4>(a[0]);
             // Dividing by the squared length makes this the inverse for quaternions of any
             // nonzero length: (0, 0, 0, 2) gives (0, 0, 0, 0.5), and their product is (0, 0, 0,
             // 1).
             Put(r, QScale(Q4{-q.x, -q.y, -q.z, q.w}, 1 / QDot(q, q)));
         }},
        {955, [](A a, R r, std::uint32_t) { Put(r, QDot(Get<Q4>(a[0]), Get<Q4>(a[1]))); }},
        {956, [](A a, R r, std::uint32_t) { Put(r, QLerp(Get<Q4>(a[0]), Get<Q4>(a[1]), F(a[2]))); }},
        {957, [](A a, R r, std::uint32_t) {
             Q4 p = Get<Q4>(a[0]);
             const Q4 q = Get<Q4>(a[1]);
             const float t = F(a[2]);
             // Negating p leaves its rotation unchanged and makes the path the shorter one. As p
             // is flipped and not q, the result at t = 1 is q itself.
             if (QDot(p, q) < 0)
                 p = QScale(p, -1);
             const float cosine = QDot(p, q);
             // For angles below 0.0872665 radians the sine that the weights are divided by comes
             // close to 0, so the straight blend takes over.
             if (cosine > std::cos(0.0872665f)) {
                 Put(r, QLerp(p, q, t));
                 return;
             }
             const float theta = std::acos(cosine), s = std::sin(theta);
             // The weights move along the arc at an even rate. With cosine 0, theta is about
             // 1.5708 and s is 1, so t = 0.5 weighs both sides by about 0.7071.
             Put(r, QAdd(QScale(p, std::sin((1 - t) * theta) / s), QScale(q, std::sin(t * theta) / s)));
         }},
        // Angle triples.
        {958, [](A a, R r, std::uint32_t) {
             const V3 p = Get<V3>(a[0]), q = Get<V3>(a[1]);
             PutW(r, p.x == q.x && p.y == q.y && p.z == q.z);
         }},
        {959, [](A a, R r, std::uint32_t) { Put(r, V3{F(a[0]), F(a[1]), F(a[2])}); }},
        {960, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.x = F(a[1]); Put(r, v); }},
        {961, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.y = F(a[1]); Put(r, v); }},
        {962, [](A a, R r, std::uint32_t) { V3 v = Get<V3>(a[0]); v.z = F(a[1]); Put(r, v); }},
        {963, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).x); }},
        {964, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).y); }},
        {965, [](A a, R r, std::uint32_t) { Put(r, Get<V3>(a[0]).z); }},
        {968, [](A a, R r, std::uint32_t) {
             const V3 p = Get<V3>(a[0]), q = Get<V3>(a[1]);
             const float t = F(a[2]);
             // Each angle starts from the turn nearest to its goal and still ends exactly on q.
             // From 3 to -3, the halfway value is about -3.1416 and not 0.
             const float from[3] = {WrapToward(p.x, q.x), WrapToward(p.y, q.y), WrapToward(p.z, q.z)};
             Put(r, V3{(1 - t) * from[0] + t * q.x, (1 - t) * from[1] + t * q.y,
                       (1 - t) * from[2] + t * q.z});
         }},
        {969, [](A a, R r, std::uint32_t) {
             // Blends the plain numbers without WrapToward, so halfway from 3 to -3 is 0 here.
             const float t = F(a[2]);
             Put(r, Add(Scale(Get<V3>(a[1]), t), Scale(Get<V3>(a[0]), 1 - t)));
         }},
    };
    if (BehaviourLibrary* library = RegisterFunctions(896, entries, std::size(entries)))
        library->ReportUnregistered();
}

} // namespace natives
