// Float vectors. Points and directions are row vectors that multiply a matrix
// from the left (p' = p * M); a matrix's fourth row is its translation.
#pragma once

struct CFMatrix3;
struct CFMatrix4;

struct CFVector3 {
    float x, y, z;

    CFVector3() = default;
    constexpr CFVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float Length() const;
    // Divides by the length and returns the old length; a zero vector (exactly
    // zero, no epsilon) stays unchanged and returns 0.
    float Normalize();
    // 1 when any component differs.
    int operator!=(const CFVector3& o) const { return x != o.x || y != o.y || z != o.z ? 1 : 0; }
    // Scales to length len and returns the old length; a zero vector stays.
    float SetLength(float len);

    CFVector3 TransformPoint(const CFMatrix4& m) const; // this * M with translation
    void SetTransformedPoint(const CFVector3& v, const CFMatrix4& m);
    CFVector3 Transform3(const CFMatrix3& m) const;
    void SetTransformed3(const CFVector3& v, const CFMatrix3& m);
};
static_assert(sizeof(CFVector3) == 12);

// A homogeneous point, or the four coefficients of a cubic.
struct CFVector4 {
    float x, y, z, w;

    CFVector4() = default;
    constexpr CFVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    CFVector4 Transform(const CFMatrix4& m) const; // this * M, all four columns
    void SetTransformed(const CFVector4& v, const CFMatrix4& m);
    float EvaluateCubic(float t) const { return x + t * (y + t * (z + t * w)); }

    // x, y and z combined; w is copied from the first operand. out may alias.
    static CFVector4& Add(CFVector4& out, const CFVector4& a, const CFVector4& b);
    static CFVector4& Sub(CFVector4& out, const CFVector4& a, const CFVector4& b);
    static CFVector4& Scale(CFVector4& out, const CFVector4& v, float s);
};
static_assert(sizeof(CFVector4) == 16);
