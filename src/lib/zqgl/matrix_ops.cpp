/*
 * Small matrix helpers on top of the platform's math calls, plus the conversion from a rotation
 * matrix to a quaternion. Vectors are rows, so the left matrix of a product acts first, and the
 * Pre functions put their step ahead of what m already does.
 */
#include "lib/zqgl/matrix_ops.h"

#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"

#include <cstring>

namespace ZQGL {

void CopyMatrix(CFMatrix4* out, const CFMatrix4* in) {
    // memmove allows out and in to overlap or to be the same matrix.
    std::memmove(out, in, sizeof *out);
}

void SetScaleMatrix(CFMatrix4* m, float x, float y, float z, float w) {
    *m = CFMatrix4(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w);
}

int SetLastElementMatrix(CFMatrix4* m) {
    *m = CFMatrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    return 0;
}

void TransposeMatrix(CFMatrix4* m) {
    MATH_transpose(m, m);
}

void MultiplyMatrix(CFMatrix4* m, const CFMatrix4* other) {
    MATH_matrixmultiply(m, other, m);
}

void PreMultiplyMatrix(CFMatrix4* m, const CFMatrix4* other) {
    MATH_matrixmultiply(other, m, m);
}

void PreScaleMatrix(CFMatrix4* m, float x, float y, float z, float w) {
    CFMatrix4 s;
    // The product scales the rows of m, so w multiplies the translation row and 1 leaves it alone.
    SetScaleMatrix(&s, x, y, z, w);
    PreMultiplyMatrix(m, &s);
}

void PreTranslateMatrix(CFMatrix4* m, float x, float y, float z) {
    // The move passes through m: if m scales by 2, a step of x = 3 ends as 6.
    const CFMatrix4 t(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    PreMultiplyMatrix(m, &t);
}

void TransformVectors(const CFMatrix4* m, int count, CFVector4* out, const CFVector4* in) {
    for (int i = 0; i < count; ++i)
        MATH_transformvector4(&in[i], m, &out[i]);
}

void MatrixToQuaternion(const float m[9], CFQuaternion* out) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    const float t = m00 + m11 + m22;
    // With a positive trace, s is twice the quaternion's w: the identity has t = 3, s = 2 and w =
    // 1.
    if (t > 0) {
        const float s = MATH_sqrt(t + 1);
        const float h = 0.5f / s;
        *out = {(m12 - m21) * h, (m20 - m02) * h, (m01 - m10) * h, s / 2};
        return;
    }
    const float larger = m11 > m00 ? m11 : m00;
    float s;
    // Otherwise the largest diagonal element picks the component to derive first, which for a
    // rotation keeps the divisor well away from 0. A half turn about x has the diagonal (1, -1,
    // -1), takes the last branch and gives s = 2 and x = 1.
    if (m22 > larger) {
        s = MATH_sqrt(m22 - (m11 + m00) + 1);
        const float h = s != 0 ? 0.5f / s : 0;
        *out = {(m20 + m02) * h, (m21 + m12) * h, s / 2, (m01 - m10) * h};
    } else if (m11 > m00) {
        s = MATH_sqrt(m11 - (m22 + m00) + 1);
        const float h = s != 0 ? 0.5f / s : 0;
        *out = {(m10 + m01) * h, s / 2, (m21 + m12) * h, (m20 - m02) * h};
    } else {
        s = MATH_sqrt(m00 - (m11 + m22) + 1);
        const float h = s != 0 ? 0.5f / s : 0;
        *out = {s / 2, (m10 + m01) * h, (m20 + m02) * h, (m12 - m21) * h};
    }
}

void DecomposeMatrix(const CFMatrix4* m, CFQuaternion* rotation, float translation[4]) {
    const float r[9] = {m->m[0][0], m->m[0][1], m->m[0][2], m->m[1][0], m->m[1][1],
                        m->m[1][2], m->m[2][0], m->m[2][1], m->m[2][2]};
    // The rows go in as they are; a scale in m is not taken out first.
    MatrixToQuaternion(r, rotation);
    for (int i = 0; i < 4; ++i)
        translation[i] = m->m[3][i];
}

} // namespace ZQGL
