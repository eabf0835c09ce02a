// Procedural float math: the matrix product and vector transforms that the
// math types and the graphics library call, vector-array helpers, and the
// floating-point start-up.
#pragma once

#include "lib/platform/math/matrix.h"

// out = a * b. out may be a or b (or both).
void MATH_matrixmultiply(const CFMatrix4* a, const CFMatrix4* b, CFMatrix4* out);
// (out, b, a): out = a * b, the argument order of the animation module's hook.
void MATH_matrixmultiplyhook(CFMatrix4* out, const CFMatrix4* b, const CFMatrix4* a);

// out = v * M with the translation row; returns v. out may be v.
const CFVector3* MATH_transformvector3(const CFVector3* v, const CFMatrix4* m, CFVector3* out);
// out = v * M, all four columns. out may be v.
void MATH_transformvector4(const CFVector4* v, const CFMatrix4* m, CFVector4* out);
void MATH_transpose(const CFMatrix4* src, CFMatrix4* dst); // dst may be src
void MATH_transform3(const CFVector3* v, const CFMatrix3* m, CFVector3* out);
// Rotation about y: m00 = cos, m02 = -sin, m11 = 1, m20 = sin, m22 = cos.
void MATH_rotationy(CFMatrix3* m, float angle);

// out = a + b or a - b; the result is a + 1, for walking arrays.
const CFVector3* MATH_add(const CFVector3* a, const CFVector3* b, CFVector3* out);
const CFVector3* MATH_sub(const CFVector3* a, const CFVector3* b, CFVector3* out);
void MATH_arraysub(int count, const CFVector3* a, const CFVector3* v, CFVector3* out);
void MATH_cross(const CFVector3* a, const CFVector3* b, CFVector3* out); // right-handed
float MATH_dot(const CFVector3* a, const CFVector3* b);
void MATH_dotarray(int count, const CFVector3* a, const CFVector3* v, float* out);
float MATH_length(const CFVector3* v);
float MATH_length3d(const CFVector3* v);
// dst = src / |src|; src must not be zero.
void MATH_normalcopy(const CFVector3* src, CFVector3* dst);

// Floating-point start-up: all exceptions masked, flush-to-zero and
// denormals-are-zero, round to nearest; installs the animation module's
// matrix product.
void MATH_init();

namespace ZQGLAnim {
// The animation module's replaceable matrix product: (out, a, b) sets
// out = b * a. Stored here because the platform's start-up installs it.
using MatrixMultiplyFn = void (*)(CFMatrix4* out, const CFMatrix4* a, const CFMatrix4* b);
extern MatrixMultiplyFn gpMatrixMultiply;
} // namespace ZQGLAnim
