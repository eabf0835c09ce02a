// Float matrices, row-major. Points are row vectors (p' = p * M), so a
// CFMatrix4's rows 0-2 are the images of the x, y and z axes, row 3 is the
// translation and column 3 is (0, 0, 0, 1) for an affine transform. A product
// A * B applies A first and B second.
#pragma once

#include "lib/platform/math/vector.h"

struct CFMatrix4 {
    float m[4][4];

    CFMatrix4() = default;
    // The elements in storage order, row by row.
    constexpr CFMatrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                        float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                        float m32, float m33)
        : m{{m00, m01, m02, m03},
            {m10, m11, m12, m13},
            {m20, m21, m22, m23},
            {m30, m31, m32, m33}} {}

    void Identity();
    void Copy(const CFMatrix4& src);

    CFMatrix4 Multiply(const CFMatrix4& other) const; // this * other
    CFMatrix4& Multiply(CFMatrix4& out, const CFMatrix4& other) const;
    void MultiplyInline(const CFMatrix4& other);                  // this = this * other
    void SetConcatenated(const CFMatrix4& a, const CFMatrix4& b); // this = b * a
    void Scale(float s);                                          // all sixteen elements
    CFMatrix4 Scaled(float s) const;

    CFVector3 TransformVector3(const CFVector3& v) const; // with translation
    CFVector4 TransformVector4(const CFVector4& v) const;
    // v times the upper 3 x 3 (no translation), w = 1.
    CFVector4 TransformNormal(const CFVector3& v) const;
    // v times the transposed 3 x 3: the inverse rotation of an orthonormal matrix; w = 1.
    CFVector4 TransformNormalTransposed(const CFVector3& v) const;
    // (p - translation) times the transposed 3 x 3: a point taken back through a rigid transform.
    CFVector3 InverseTransformPoint(const CFVector3& p) const;
    // in and out may be the same array.
    void TransformPoints(const CFVector3* in, CFVector3* out, int count) const;
    void TransformVector4s(const CFVector4* in, CFVector4* out, int count) const;

    void SetRotationTransposed(const CFMatrix4& src); // transposed 3 x 3 of src, no translation
    void KeepRotation(); // clears translation and column 3, keeps the 3 x 3
    void TransposeRotation();
    void InvertRigid(CFMatrix4& out) const; // inverse of rotation plus translation
    float Determinant() const;
    // General inverse in place; returns 0 and changes nothing when the
    // determinant lies strictly within +-0.00001.
    int Invert();
    // Rebuilds the 3 x 3 as an orthonormal basis from rows 0 and 1.
    void Orthonormalize();
    // The turn by degrees about the normalised axis (x, y, z), no translation;
    // a zero axis or angle gives the identity.
    static void FromAxisAngle(CFMatrix4& out, float degrees, float x, float y, float z);
};
static_assert(sizeof(CFMatrix4) == 64);

// The process-wide identity, for callers that pass no matrix.
inline constexpr CFMatrix4 g_IdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A rotation, rows are the rotated axes.
struct CFMatrix3 {
    float m[3][3];

    CFMatrix3() = default;
    constexpr CFMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                        float m21, float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

    void Identity();
    void Copy(const CFMatrix3& src);
    void FromMatrix4(const CFMatrix4& src); // upper-left 3 x 3
    void Transpose(CFMatrix3& out) const;
    void TransposeInPlace();
    void Multiply(const CFMatrix3& src, CFMatrix3& dst) const; // dst = this * src
    void SetProduct(const CFMatrix3& a, const CFMatrix4& m);   // this = a * (3 x 3 of m)
    // this times src as a column (component i = row i . src): the inverse
    // rotation of an orthonormal matrix.
    void TransformTransposed(const CFVector3& src, CFVector3& dst) const;
    CFVector4 TransformTransposed4(const CFVector3& v) const; // the same with w = 1
};
static_assert(sizeof(CFMatrix3) == 36);

// Procedural forms used by the front-end engine.
CFMatrix4* CFMATRIX_Multiply(CFMatrix4* out, const CFMatrix4* a, const CFMatrix4* b); // a * b
CFVector3* CFMATRIX_TransformPoint(CFVector3* out, const CFMatrix4* m, const CFVector3* p);
