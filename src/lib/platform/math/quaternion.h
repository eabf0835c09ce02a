// Rotation as a float quaternion (x, y, z, w), w the scalar part. A rotation
// only when of unit length; nothing normalises implicitly.
#pragma once

#include "lib/platform/math/matrix.h"

struct CFQuaternion {
    float x, y, z, w;

    CFQuaternion() = default;
    constexpr CFQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // The whole matrix: rotation, zero translation, column 3 = (0, 0, 0, 1).
    void ToMatrix(CFMatrix4& out) const;
    // Only the nine rotation elements; the rest of out is left.
    void SetRotationPart(CFMatrix4& out) const;
    void ToMatrix3(CFMatrix3& out) const;
    CFVector3 GetAxisY() const; // the image of the y axis

    void FromMatrix3(const CFMatrix3& m);
    void FromMatrix4(const CFMatrix4& m);
    // Rotation taking unit direction a towards unit direction b, by at most limit.
    void FromVectors(const CFVector3& a, const CFVector3& b, float limit);
    void Slerp(const CFQuaternion& q1, const CFQuaternion& q2, float t); // not renormalised
    void Lerp(const CFQuaternion& q1, const CFQuaternion& q2, float t);  // not renormalised
    // Divides by the length when it exceeds 0.00001, else leaves the quaternion.
    CFQuaternion& Normalize();

    // out = r (x) q, the Hamilton product: the rotation q followed by r. out may alias.
    static CFQuaternion& Multiply(CFQuaternion& out, const CFQuaternion& q, const CFQuaternion& r);
};
static_assert(sizeof(CFQuaternion) == 16);

// Procedural form used by the front-end engine: the rotation of a unit quaternion.
void CFQUAT_ToMatrix(const CFQuaternion* q, CFMatrix4* out);
