// Three-angle orientations and their conversions to the rotation forms, after
// Shoemake's Euler angle conversion with its 24 order codes, written for
// row-vector storage (every matrix is the transpose of the published one).
#pragma once

#include "lib/platform/math/quaternion.h"

#include <cstdint>

struct CEulerAngles {
    float x, y, z; // radians
    std::int32_t
        order; // bit 0 rotating frame, bit 1 repetition, bit 2 odd parity, bits 3-4 inner axis

    CFMatrix4& ToMatrix(CFMatrix4& out) const; // rotation, no translation
    void ToMatrix3(CFMatrix3& out) const;
    void ToQuaternion(CFQuaternion& out) const; // the same rotation as ToMatrix
    void FromMatrix4(const CFMatrix4& m, std::int32_t order);
    void FromMatrix3(const CFMatrix3& m, std::int32_t order);
    void FromQuaternion(const CFQuaternion& q, std::int32_t order);

    // Axes i, j, k (0 x, 1 y, 2 z), h the last axis (k with repetition, else i).
    static void DecodeOrder(std::int32_t order, int* i, int* j, int* k, int* h, int* parity,
                            int* repetition, int* frame);
};
static_assert(sizeof(CEulerAngles) == 16);
