/*
 * Implements the row-vector matrix types: products, point and direction transforms, inverses and
 * basis repair. Most 4 x 4 products and single-point transforms go through the procedural MATH_
 * functions, while the 3 x 3 product and the in-place 4 x 4 product have their own loops. Routines
 * that overwrite elements they still need work from a local copy. Rigid inverses rely on the
 * transpose of an orthonormal 3 x 3; the general inverse is built from cofactors and can refuse a
 * matrix.
 */
#include "lib/platform/math/matrix.h"

#include "lib/platform/math/mathproc.h"

#include <cmath>

void CFMatrix4::Identity() {
    *this = g_IdentityMatrix;
}

void CFMatrix4::Copy(const CFMatrix4& src) {
    *this = src;
}

CFMatrix4 CFMatrix4::Multiply(const CFMatrix4& other) const {
    CFMatrix4 out;
    MATH_matrixmultiply(this, &other, &out);
    return out;
}

// The underlying product tolerates overlap, so out may be this matrix or other.
CFMatrix4& CFMatrix4::Multiply(CFMatrix4& out, const CFMatrix4& other) const {
    MATH_matrixmultiply(this, &other, &out);
    return out;
}

void CFMatrix4::MultiplyInline(const CFMatrix4& other) {
    // Row r of this is read only while row r is written.
    const CFMatrix4 b = other; // other may be this
    for (int r = 0; r < 4; ++r) {
        const float a0 = m[r][0], a1 = m[r][1], a2 = m[r][2], a3 = m[r][3];
        for (int c = 0; c < 4; ++c) {
            m[r][c] = a0 * b.m[0][c] + a1 * b.m[1][c] + a2 * b.m[2][c] + a3 * b.m[3][c];
        }
    }
}

// The operands are passed in reverse, so b's transform acts on a row vector first and a's second.
// Either argument may be this matrix.
void CFMatrix4::SetConcatenated(const CFMatrix4& a, const CFMatrix4& b) {
    MATH_matrixmultiply(&b, &a, this);
}

// This also scales m[3][3], so an affine matrix stops being affine unless s is 1.
void CFMatrix4::Scale(float s) {
    for (auto& row : m) {
        for (float& e : row) {
            e *= s;
        }
    }
}

CFMatrix4 CFMatrix4::Scaled(float s) const {
    CFMatrix4 r = *this;
    r.Scale(s);
    return r;
}

CFVector3 CFMatrix4::TransformVector3(const CFVector3& v) const {
    CFVector3 out;
    MATH_transformvector3(&v, this, &out);
    return out;
}

CFVector4 CFMatrix4::TransformVector4(const CFVector4& v) const {
    CFVector4 out;
    MATH_transformvector4(&v, this, &out);
    return out;
}

CFVector4 CFMatrix4::TransformNormal(const CFVector3& v) const {
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
            v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2], 1.0f};
}

// Each component is the dot product of v with one row, which undoes the rotation only while the
// rows are orthonormal.
CFVector4 CFMatrix4::TransformNormalTransposed(const CFVector3& v) const {
    return {v.x * m[0][0] + v.y * m[0][1] + v.z * m[0][2],
            v.x * m[1][0] + v.y * m[1][1] + v.z * m[1][2],
            v.x * m[2][0] + v.y * m[2][1] + v.z * m[2][2], 1.0f};
}

// The translation was added last going forward, so it is removed first. With a quarter turn about
// z and translation (5, 0, 0), (1, 0, 0) maps to (5, 1, 0); subtracting gives (0, 1, 0), and the
// row dot products restore (1, 0, 0).
CFVector3 CFMatrix4::InverseTransformPoint(const CFVector3& p) const {
    const CFVector4 r = TransformNormalTransposed({p.x - m[3][0], p.y - m[3][1], p.z - m[3][2]});
    return {r.x, r.y, r.z};
}

// Element i is read before it is written, so identical arrays work, but an out that starts partway
// into in would overwrite points not yet read.
void CFMatrix4::TransformPoints(const CFVector3* in, CFVector3* out, int count) const {
    for (int i = 0; i < count; ++i) {
        out[i] = in[i].TransformPoint(*this);
    }
}

void CFMatrix4::TransformVector4s(const CFVector4* in, CFVector4* out, int count) const {
    for (int i = 0; i < count; ++i) {
        out[i] = in[i].Transform(*this);
    }
}

void CFMatrix4::SetRotationTransposed(const CFMatrix4& src) {
    const CFMatrix4 s = src; // src may be this
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = s.m[c][r];
        }
    }
    KeepRotation();
}

void CFMatrix4::KeepRotation() {
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

// Translation and column 3 stay as they are, so for a matrix with translation this alone is not
// the inverse; InvertRigid also converts row 3.
void CFMatrix4::TransposeRotation() {
    auto swap = [](float& a, float& b) {
        const float t = a;
        a = b;
        b = t;
    };
    swap(m[0][1], m[1][0]);
    swap(m[0][2], m[2][0]);
    swap(m[1][2], m[2][1]);
}

// Valid only for an orthonormal 3 x 3, since the transpose stands in for the inverse and no
// determinant is checked.
void CFMatrix4::InvertRigid(CFMatrix4& out) const {
    const CFMatrix4 s = *this; // out may be this
    const float tx = s.m[3][0], ty = s.m[3][1], tz = s.m[3][2];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = s.m[c][r];
        }
        out.m[r][3] = 0.0f;
    }
    // From p = (p' - t) * transpose(R), the new translation is -t * transpose(R). A quarter turn
    // about z with t = (5, 0, 0) has rows (0, 1, 0) and (-1, 0, 0), giving (0, 5, 0).
    out.m[3][0] = -(tx * s.m[0][0] + ty * s.m[0][1] + tz * s.m[0][2]);
    out.m[3][1] = -(tx * s.m[1][0] + ty * s.m[1][1] + tz * s.m[1][2]);
    out.m[3][2] = -(tx * s.m[2][0] + ty * s.m[2][1] + tz * s.m[2][2]);
    out.m[3][3] = 1.0f;
}

namespace {

// Determinant of the 3 x 3 minor of rows r0 < r1 < r2 and columns c0 < c1 < c2,
// expanded along its first row.
float minor3(const CFMatrix4& a, int r0, int r1, int r2, int c0, int c1, int c2) {
    const auto m2 = [&](int ca, int cb) {
        return a.m[r1][ca] * a.m[r2][cb] - a.m[r1][cb] * a.m[r2][ca];
    };
    return a.m[r0][c0] * m2(c1, c2) - a.m[r0][c1] * m2(c0, c2) + a.m[r0][c2] * m2(c0, c1);
}

// The three indices 0..3 other than skip, in order.
void others(int skip, int out[3]) {
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i != skip) {
            out[n++] = i;
        }
    }
}

float cofactor(const CFMatrix4& a, int r, int c) {
    int rs[3], cs[3];
    others(r, rs);
    others(c, cs);
    const float d = minor3(a, rs[0], rs[1], rs[2], cs[0], cs[1], cs[2]);
    // Signs alternate like a chessboard: an odd r + c negates the minor.
    return ((r + c) & 1) ? -d : d;
}

} // namespace

float CFMatrix4::Determinant() const {
    // Along row 0; each minor along row 1 over the 2 x 2 minors of rows 2 and 3.
    return m[0][0] * minor3(*this, 1, 2, 3, 1, 2, 3) - m[0][1] * minor3(*this, 1, 2, 3, 0, 2, 3) +
           m[0][2] * minor3(*this, 1, 2, 3, 0, 1, 3) - m[0][3] * minor3(*this, 1, 2, 3, 0, 1, 2);
}

int CFMatrix4::Invert() {
    const float det = Determinant();
    // The limit is absolute, so small scales count as singular too: a uniform 3 x 3 scale of 0.02
    // has determinant 0.000008 and is refused.
    if (det > -0.00001f && det < 0.00001f) {
        return 0;
    }
    const float inv = 1.0f / det;
    CFMatrix4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The inverse is the transposed cofactor matrix over the determinant, hence the
            // swapped indices. It is gathered in t because later cofactors still need the original
            // elements.
            t.m[c][r] = cofactor(*this, r, c) * inv;
        }
    }
    *this = t;
    return 1;
}

// Row 0 keeps its direction, row 1 only fixes the plane, and the old row 2 is ignored, so a
// mirrored basis comes out right-handed. Rows (2, 0, 0) and (1, 3, 0) become (1, 0, 0) and (0, 1,
// 0), with (0, 0, 1) third. Rows 0 and 1 must be non-zero and not parallel to define a basis.
void CFMatrix4::Orthonormalize() {
    CFVector3 x{m[0][0], m[0][1], m[0][2]};
    const CFVector3 y0{m[1][0], m[1][1], m[1][2]};
    x.Normalize();
    CFVector3 z;
    MATH_cross(&x, &y0, &z);
    z.Normalize();
    CFVector3 y;
    // z and x are already perpendicular unit vectors, so y needs no normalising.
    MATH_cross(&z, &x, &y);
    const CFVector3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        m[r][0] = rows[r].x;
        m[r][1] = rows[r].y;
        m[r][2] = rows[r].z;
    }
}

void CFMatrix3::Identity() {
    *this = CFMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void CFMatrix3::Copy(const CFMatrix3& src) {
    *this = src;
}

void CFMatrix3::FromMatrix4(const CFMatrix4& src) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = src.m[r][c];
        }
    }
}

void CFMatrix3::Transpose(CFMatrix3& out) const {
    // The copy lets out be this matrix, which TransposeInPlace depends on.
    const CFMatrix3 s = *this;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = s.m[c][r];
        }
    }
}

void CFMatrix3::TransposeInPlace() {
    Transpose(*this);
}

void CFMatrix3::Multiply(const CFMatrix3& src, CFMatrix3& dst) const {
    // Both operands are copied, so dst may be either one; SetProduct can therefore take its own
    // matrix as a.
    const CFMatrix3 a = *this, b = src;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            dst.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
        }
    }
}

void CFMatrix3::SetProduct(const CFMatrix3& a, const CFMatrix4& b) {
    CFMatrix3 b3;
    b3.FromMatrix4(b);
    a.Multiply(b3, *this);
}

void CFMatrix3::TransformTransposed(const CFVector3& src, CFVector3& dst) const {
    const CFVector3 s = src;
    dst = {s.x * m[0][0] + s.y * m[0][1] + s.z * m[0][2],
           s.x * m[1][0] + s.y * m[1][1] + s.z * m[1][2],
           s.x * m[2][0] + s.y * m[2][1] + s.z * m[2][2]};
}

CFVector4 CFMatrix3::TransformTransposed4(const CFVector3& v) const {
    CFVector3 r;
    TransformTransposed(v, r);
    return {r.x, r.y, r.z, 1.0f};
}

CFMatrix4* CFMATRIX_Multiply(CFMatrix4* out, const CFMatrix4* a, const CFMatrix4* b) {
    MATH_matrixmultiply(a, b, out);
    return out;
}

CFVector3* CFMATRIX_TransformPoint(CFVector3* out, const CFMatrix4* m, const CFVector3* p) {
    MATH_transformvector3(p, m, out);
    // MATH_transformvector3 returns its input point, so out is returned separately.
    return out;
}

void CFMatrix4::FromAxisAngle(CFMatrix4& out, float degrees, float x, float y, float z) {
    // Set before the early return, so a zero axis or angle still leaves a complete matrix.
    out.Identity();
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length <= 0 || degrees == 0)
        return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = degrees * 0.017453293f;
    const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    // Rows are the images of the axes (points are row vectors).
    out.m[0][0] = t * x * x + c;
    // A quarter turn about z has c = 0, s = 1 and t = 1, so this element is 1 and the x axis turns
    // to +y.
    out.m[0][1] = t * x * y + s * z;
    out.m[0][2] = t * x * z - s * y;
    out.m[1][0] = t * x * y - s * z;
    out.m[1][1] = t * y * y + c;
    out.m[1][2] = t * y * z + s * x;
    out.m[2][0] = t * x * z + s * y;
    out.m[2][1] = t * y * z - s * x;
    out.m[2][2] = t * z * z + c;
}
