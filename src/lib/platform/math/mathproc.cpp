#include "lib/platform/math/mathproc.h"

#include "lib/platform/math/trig.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace ZQGLAnim {
MatrixMultiplyFn gpMatrixMultiply = MATH_matrixmultiplyhook;
} // namespace ZQGLAnim

void MATH_matrixmultiply(const CFMatrix4* a, const CFMatrix4* b, CFMatrix4* out) {
#if defined(__x86_64__) || defined(__i386__)
    // A row of the output at once, each element summed in the order of the
    // scalar form (no fused steps): the same bits. b is read whole before the first
    // write, and a's row r is read only for row r, which is written last.
    const __m128 b0 = _mm_loadu_ps(b->m[0]), b1 = _mm_loadu_ps(b->m[1]);
    const __m128 b2 = _mm_loadu_ps(b->m[2]), b3 = _mm_loadu_ps(b->m[3]);
    for (int r = 0; r < 4; ++r) {
        const __m128 s01 = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a->m[r][0]), b0),
                                      _mm_mul_ps(_mm_set1_ps(a->m[r][1]), b1));
        const __m128 s012 = _mm_add_ps(s01, _mm_mul_ps(_mm_set1_ps(a->m[r][2]), b2));
        _mm_storeu_ps(out->m[r], _mm_add_ps(s012, _mm_mul_ps(_mm_set1_ps(a->m[r][3]), b3)));
    }
#else
    // b is read for every row of the output, so it is copied when it is the
    // output; a's row r is read only for row r, which is written last.
    CFMatrix4 copy;
    if (b == out) {
        copy = *b;
        b = &copy;
    }
    for (int r = 0; r < 4; ++r) {
        const float a0 = a->m[r][0], a1 = a->m[r][1], a2 = a->m[r][2], a3 = a->m[r][3];
        for (int c = 0; c < 4; ++c) {
            out->m[r][c] = a0 * b->m[0][c] + a1 * b->m[1][c] + a2 * b->m[2][c] + a3 * b->m[3][c];
        }
    }
#endif
}

void MATH_matrixmultiplyhook(CFMatrix4* out, const CFMatrix4* b, const CFMatrix4* a) {
    MATH_matrixmultiply(a, b, out);
}

const CFVector3* MATH_transformvector3(const CFVector3* v, const CFMatrix4* m, CFVector3* out) {
    *out = v->TransformPoint(*m);
    return v;
}

void MATH_transformvector4(const CFVector4* v, const CFMatrix4* m, CFVector4* out) {
    *out = v->Transform(*m);
}

void MATH_transpose(const CFMatrix4* src, CFMatrix4* dst) {
    const CFMatrix4 s = *src;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            dst->m[r][c] = s.m[c][r];
        }
    }
}

void MATH_transform3(const CFVector3* v, const CFMatrix3* m, CFVector3* out) {
    *out = v->Transform3(*m);
}

void MATH_rotationy(CFMatrix3* m, float angle) {
    float s, c;
    MATH_sincos(angle, &s, &c);
    *m = CFMatrix3(c, 0, -s, 0, 1, 0, s, 0, c);
}

const CFVector3* MATH_add(const CFVector3* a, const CFVector3* b, CFVector3* out) {
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
    return a + 1;
}

const CFVector3* MATH_sub(const CFVector3* a, const CFVector3* b, CFVector3* out) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
    return a + 1;
}

void MATH_arraysub(int count, const CFVector3* a, const CFVector3* v, CFVector3* out) {
    const CFVector3 s = *v; // v may be an element of out
    for (int i = 0; i < count; ++i) {
        out[i] = {a[i].x - s.x, a[i].y - s.y, a[i].z - s.z};
    }
}

void MATH_cross(const CFVector3* a, const CFVector3* b, CFVector3* out) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

float MATH_dot(const CFVector3* a, const CFVector3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void MATH_dotarray(int count, const CFVector3* a, const CFVector3* v, float* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = MATH_dot(&a[i], v);
    }
}

float MATH_length(const CFVector3* v) {
    return std::sqrt(MATH_dot(v, v));
}

float MATH_length3d(const CFVector3* v) {
    return v->Length();
}

void MATH_normalcopy(const CFVector3* src, CFVector3* dst) {
    const float len = MATH_length(src);
    *dst = {src->x / len, src->y / len, src->z / len};
}

void MATH_init() {
#if defined(__x86_64__) || defined(__i386__)
    // Every x86-64 processor has SSE2, so denormals-are-zero is always there.
    _mm_setcsr(0x9FC0);
#endif
    ZQGLAnim::gpMatrixMultiply = MATH_matrixmultiplyhook;
}
