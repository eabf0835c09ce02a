/*
 * Converts unit quaternions to and from row-vector matrices, builds them from two directions,
 * blends and multiplies them. The matrix writers share rotationRows and both matrix readers share
 * fromRotation, its inverse up to the overall sign, so the index and sign conventions of the two
 * must change together. Results go straight into the object or the out argument, and no other
 * state is kept.
 */
#include "lib/platform/math/quaternion.h"

#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

// The rotation in row-vector form, shared by every matrix writer.
void rotationRows(const CFQuaternion& q, float r[3][3]) {
    // Row i is the image of axis i. The formulas assume unit length; nothing here divides by the
    // length.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y + z * w);
    r[0][2] = 2 * (x * z - y * w);
    r[1][0] = 2 * (x * y - z * w);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z + x * w);
    r[2][0] = 2 * (x * z + y * w);
    r[2][1] = 2 * (y * z - x * w);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

// mij in the row-vector storage.
CFQuaternion fromRotation(float m00, float m01, float m02, float m10, float m11, float m12,
                          float m20, float m21, float m22) {
    CFQuaternion q;
    const float tr = m00 + m11 + m22;
    // 4w^2 = tr + 1, so this case means w^2 >= 1/4; otherwise the largest diagonal element picks
    // the largest of x, y and z. For a pure rotation s is thus at least 1 and the divisions stay
    // well conditioned. A half turn about x has diagonal (1, -1, -1): tr = -1, s = 2, x = 1, w =
    // 0.
    if (tr >= 0) {
        const float s = std::sqrt(tr + 1);
        q.w = s / 2;
        q.x = (m12 - m21) * 0.5f / s;
        q.y = (m20 - m02) * 0.5f / s;
        q.z = (m01 - m10) * 0.5f / s;
    } else if (m00 >= m11 && m22 <= m00) {
        const float s = std::sqrt(m00 - (m11 + m22) + 1);
        q.x = s / 2;
        q.y = (m10 + m01) * 0.5f / s;
        q.z = (m20 + m02) * 0.5f / s;
        q.w = (m12 - m21) * 0.5f / s;
    } else if (m11 > m00 && m22 <= m11) {
        const float s = std::sqrt(m11 - (m00 + m22) + 1);
        q.y = s / 2;
        q.z = (m21 + m12) * 0.5f / s;
        q.x = (m10 + m01) * 0.5f / s;
        q.w = (m20 - m02) * 0.5f / s;
    } else {
        const float s = std::sqrt(m22 - (m00 + m11) + 1);
        q.z = s / 2;
        q.x = (m20 + m02) * 0.5f / s;
        q.y = (m21 + m12) * 0.5f / s;
        q.w = (m01 - m10) * 0.5f / s;
    }
    return q;
}

} // namespace

void CFQuaternion::ToMatrix(CFMatrix4& out) const {
    // Identity first, since SetRotationPart leaves the fourth row and column alone.
    out = g_IdentityMatrix;
    SetRotationPart(out);
}

void CFQuaternion::SetRotationPart(CFMatrix4& out) const {
    float r[3][3];
    rotationRows(*this, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out.m[i][j] = r[i][j];
        }
    }
}

void CFQuaternion::ToMatrix3(CFMatrix3& out) const {
    rotationRows(*this, out.m);
}

CFVector3 CFQuaternion::GetAxisY() const {
    // Row 1 of rotationRows written out; a quarter turn about z gives (-1, 0, 0).
    return {2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w};
}

void CFQuaternion::FromMatrix3(const CFMatrix3& m) {
    const auto& a = m.m;
    *this = fromRotation(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1],
                         a[2][2]);
}

void CFQuaternion::FromMatrix4(const CFMatrix4& m) {
    const auto& a = m.m;
    *this = fromRotation(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1],
                         a[2][2]);
}

void CFQuaternion::FromVectors(const CFVector3& a, const CFVector3& b, float limit) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z;
    const float climit = MATH_cos(limit);
    if (climit > c) {
        c = climit;
    }
    const float w2 = 2 * (c + 1);
    // c is now the larger of the two cosines, so finite input gets here only when the limit's
    // cosine is -1 as well.
    if (!(w2 > 0)) {
        // Opposite directions: the half-angle formula divides by zero. Any
        // half turn about an axis across a does; take one across a and x (or
        // y when a is nearly x).
        CFVector3 axis = std::fabs(a.x) < 0.9f ? CFVector3{0, a.z, -a.y} : CFVector3{-a.z, 0, a.x};
        axis.Normalize();
        *this = {axis.x, axis.y, axis.z, 0};
        return;
    }
    // When the limit does not bite, s is twice the cosine of the half angle. From x to y: c = 0, s
    // = 1.414, result (0, 0, 0.707, 0.707).
    const float s = std::sqrt(w2);
    *this = {(a.y * b.z - a.z * b.y) / s, (a.z * b.x - a.x * b.z) / s, (a.x * b.y - a.y * b.x) / s,
             s / 2};
    Normalize();
}

void CFQuaternion::Slerp(const CFQuaternion& q1, const CFQuaternion& q2, float t) {
    float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    bool flip = false;
    if (c < 0) {
        // Rounding can push the dot product past 1 in size, where MATH_acos returns NaN.
        if (c < -1) {
            c = -1;
        }
        // q and -q are the same rotation, so negating q2's weight takes the shorter arc.
        flip = true;
        c = -c;
    } else if (c > 1) {
        c = 1;
    }
    const float theta = MATH_acos(c);
    // Avoids 0 / 0 in the weights below.
    if (theta == 0) {
        *this = q1;
        return;
    }
    const float s = MATH_sin(theta);
    const float w1 = MATH_sin(theta - t * theta) / s;
    float w2 = MATH_sin(t * theta) / s;
    if (flip) {
        w2 = -w2;
    }
    *this = {w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z,
             w1 * q1.w + w2 * q2.w};
}

void CFQuaternion::Lerp(const CFQuaternion& q1, const CFQuaternion& q2, float t) {
    // Signs are taken as given, with no flip as in Slerp.
    const float u = 1 - t;
    *this = {u * q1.x + t * q2.x, u * q1.y + t * q2.y, u * q1.z + t * q2.z, u * q1.w + t * q2.w};
}

CFQuaternion& CFQuaternion::Normalize() {
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    // Too short to give a direction; a zero quaternion stays zero.
    if (len > 0.00001f) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    }
    return *this;
}

CFQuaternion& CFQuaternion::Multiply(CFQuaternion& out, const CFQuaternion& q,
                                     const CFQuaternion& r) {
    const CFQuaternion a = r, b = q;
    // Order matters: q = (1, 0, 0, 0) and r = (0, 1, 0, 0) give z = -1, swapped they give z = 1.
    out = {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
           a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    return out;
}

void CFQUAT_ToMatrix(const CFQuaternion* q, CFMatrix4* out) {
    q->ToMatrix(*out);
}
