// The graphics library's 4 x 4 matrix operations (row vectors, translation in
// row 3) and the rotation-to-quaternion conversion that the animation runtime
// decomposes bone matrices with.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"

namespace ZQGL {

void CopyMatrix(CFMatrix4* out, const CFMatrix4* in);
void SetScaleMatrix(CFMatrix4* m, float x, float y, float z, float w);
// All zero except element (3, 3) = 1; returns 0.
int SetLastElementMatrix(CFMatrix4* m);
void TransposeMatrix(CFMatrix4* m);
void MultiplyMatrix(CFMatrix4* m, const CFMatrix4* other);    // m = m x other
void PreMultiplyMatrix(CFMatrix4* m, const CFMatrix4* other); // m = other x m
void PreScaleMatrix(CFMatrix4* m, float x, float y, float z, float w);
void PreTranslateMatrix(CFMatrix4* m, float x, float y, float z);
// count float4 vectors, 16 bytes apart, each times m (all four columns).
void TransformVectors(const CFMatrix4* m, int count, CFVector4* out, const CFVector4* in);
// Trace method on a rotation given as nine floats row by row.
void MatrixToQuaternion(const float m[9], CFQuaternion* out);
// The quaternion of the upper 3 x 3 and the fourth row (four floats).
void DecomposeMatrix(const CFMatrix4* m, CFQuaternion* rotation, float translation[4]);

} // namespace ZQGL
