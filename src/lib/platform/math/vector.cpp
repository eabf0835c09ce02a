/*
 * Computes lengths and row-vector matrix products for float vectors. Each product is built as a
 * new value before it is assigned, so a vector can be transformed into itself. Rescaling measures
 * with Length and then changes the vector in place.
 */
#include "lib/platform/math/vector.h"

#include "lib/platform/math/matrix.h"

#include <cmath>

float CFVector3::Length() const {
    // IEEE square root is correctly rounded, so it doesn't vary between library versions.
    return std::sqrt(x * x + y * y + z * z);
}

float CFVector3::Normalize() {
    const float len = Length();
    if (len != 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    return len;
}

float CFVector3::SetLength(float len) {
    const float old = Length();
    if (old != 0.0f) {
        // One shared factor keeps the direction: (3, 0, 4) set to 10 has old 5 and s 2, giving (6,
        // 0, 8).
        const float s = len / old;
        x *= s;
        y *= s;
        z *= s;
    }
    return old;
}

CFVector3 CFVector3::TransformPoint(const CFMatrix4& m) const {
    // Takes w as 1, adding the translation row whole; the matrix's fourth column is ignored.
    return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
}

void CFVector3::SetTransformedPoint(const CFVector3& v, const CFMatrix4& m) {
    *this = v.TransformPoint(m);
}

CFVector3 CFVector3::Transform3(const CFMatrix3& m) const {
    return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0],
            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1],
            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2]};
}

void CFVector3::SetTransformed3(const CFVector3& v, const CFMatrix3& m) {
    *this = v.Transform3(m);
}

CFVector4 CFVector4::Transform(const CFMatrix4& m) const {
    // Here w scales the translation row, so w = 0 drops it.
    return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0],
            x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1],
            x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2],
            x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3]};
}

void CFVector4::SetTransformed(const CFVector4& v, const CFMatrix4& m) {
    *this = v.Transform(m);
}

CFVector4& CFVector4::Add(CFVector4& out, const CFVector4& a, const CFVector4& b) {
    // The sum is complete before out is written, which permits aliasing.
    out = {a.x + b.x, a.y + b.y, a.z + b.z, a.w};
    return out;
}

CFVector4& CFVector4::Sub(CFVector4& out, const CFVector4& a, const CFVector4& b) {
    out = {a.x - b.x, a.y - b.y, a.z - b.z, a.w};
    return out;
}

CFVector4& CFVector4::Scale(CFVector4& out, const CFVector4& v, float s) {
    out = {v.x * s, v.y * s, v.z * s, v.w};
    return out;
}
