// Small vector helpers of the collision tests: 3-component arithmetic on
// CFVector4 (w carried from the left operand) and row-vector transforms.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/plane.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/math/vector.h"

namespace GEOMLIB::vm {

inline CFVector4 V4(const CFVector3& v, float w = 1.0f) {
    return {v.x, v.y, v.z, w};
}
inline CFVector3 V3(const CFVector4& v) {
    return {v.x, v.y, v.z};
}
inline float Dot(const CFVector4& a, const CFVector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot(const CFVector3& a, const CFVector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CFVector4 Sub(const CFVector4& a, const CFVector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}
inline CFVector4 Add(const CFVector4& a, const CFVector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}
inline CFVector4 Mul(const CFVector4& a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w};
}
inline CFVector4 Neg(const CFVector4& a) {
    return {-a.x, -a.y, -a.z, a.w};
}
inline float Len2(const CFVector4& a) {
    return Dot(a, a);
}
inline float Len(const CFVector4& a) {
    return MATH_sqrt(Dot(a, a));
}
// Unit length; a zero vector stays zero.
inline CFVector4 Unit(const CFVector4& a) {
    const float l = Len(a);
    return l > 0.0f ? CFVector4{a.x / l, a.y / l, a.z / l, a.w} : a;
}
// p x M with the translation row; w = 1.
inline CFVector4 Point(const CFVector4& p, const CFMatrix4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 1.0f};
}
// v x the 3 x 3 of M; w kept.
inline CFVector4 Rotate(const CFVector4& v, const CFMatrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.w};
}
inline CFVector4 Row(const CFMatrix4& m, int r) {
    return {m.m[r][0], m.m[r][1], m.m[r][2], 1.0f};
}
// The plane through p with unit normal n (n . x + d = 0).
inline CFPlane PlaneAt(const CFVector4& p, const CFVector4& n) {
    CFPlane pl;
    pl.n = V3(n);
    pl.d = -Dot(n, p);
    return pl;
}
inline float PlaneValue(const CFPlane& pl, const CFVector4& p) {
    return Dot(pl.n, p) + pl.d;
}
// Rigid inverse (transposed rotation, translation mapped back).
inline CFMatrix4 RigidInverse(const CFMatrix4& m) {
    CFMatrix4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[j][i];
        r.m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(m.m[3][0] * m.m[j][0] + m.m[3][1] * m.m[j][1] + m.m[3][2] * m.m[j][2]);
    r.m[3][3] = 1.0f;
    return r;
}

// Axis-aligned boxes as min x, y, z, max x, y, z.
inline void BoxEmpty(float b[6]) {
    b[0] = b[1] = b[2] = 1000000.0f;
    b[3] = b[4] = b[5] = -1000000.0f;
}
inline void BoxUnion(float b[6], const float o[6]) {
    for (int i = 0; i < 3; ++i) {
        if (o[i] < b[i])
            b[i] = o[i];
        if (o[i + 3] > b[i + 3])
            b[i + 3] = o[i + 3];
    }
}
inline void BoxSphere(float b[6], const CFVector4& c, float r) {
    b[0] = c.x - r;
    b[1] = c.y - r;
    b[2] = c.z - r;
    b[3] = c.x + r;
    b[4] = c.y + r;
    b[5] = c.z + r;
}
// Strict overlap on all three axes: touching faces do not overlap.
inline bool BoxOverlap(const float a[6], const float b[6]) {
    for (int i = 0; i < 3; ++i)
        if (!(a[i] < b[i + 3] && a[i + 3] > b[i]))
            return false;
    return true;
}
// The box of a local box placed by M (rows 0..2 optionally scaled by s).
void BoxPlaced(float out[6], const float local[6], const CFMatrix4& m, float s = 1.0f);

} // namespace GEOMLIB::vm
