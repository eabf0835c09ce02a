// Pose records and pose math: a bone's local pose (SQT), bone masks, the
// skeleton record that skeleton objects carry, and the operations that turn
// poses into global and skinning matrices, blend them and mirror them.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"
#include "lib/platform/memory/arena.h"

#include <cstdint>

namespace ZQGLAnim {

// One bone's local pose, 48 bytes.
struct SQT {
    float scale[3];
    float stretch; // multiplies the first column of the local matrix; 1.0 when none
    CFQuaternion rotation;
    float translation[3];
    float one; // 1.0
};
static_assert(sizeof(SQT) == 48);

// 256 bits, bit i selects bone i. Wherever a mask is taken, null means all bones.
struct BoneMask {
    std::uint32_t words[8];

    BoneMask& SetAll(bool on);
    void SetAllBits(bool on); // the entry point that returns nothing
    void Set(int bone, bool on);
    bool Test(int bone) const; // false for a bone outside 0..255
    int End() const;           // one past the highest bone set; 0 when none is
};
static_assert(sizeof(BoneMask) == 32);

constexpr int kMaxBones = 256; // the mask's width

// In the header: the samplers test it for every bone they walk.
inline bool BoneMask::Test(int bone) const {
    return bone >= 0 && bone < kMaxBones && (words[bone >> 5] >> (bone & 31) & 1) != 0;
}

// Samplers stop their walk there: no bone after it is written.
inline int BoneMask::End() const {
    for (int w = 7; w >= 0; --w)
        if (words[w] != 0)
            return 32 * w + 32 - __builtin_clz(words[w]);
    return 0;
}

constexpr int kMaxBoneChain = 20; // bones from a bone up to its root

// A bone of a skeleton record, 112 bytes of the object file.
struct SkeletonBone {
    float scale[3];
    std::int32_t parent; // -1 for a root; always below the bone's own index
    CFQuaternion rotation;
    float translation[3];
    std::int32_t mirror; // the bone itself for bones on the centre line
    CFMatrix4 bind;      // inverse bind matrix
};
static_assert(sizeof(SkeletonBone) == 112);

// The value of a "Skeleton" symbol; bone records follow the 16-byte header.
struct SkeletonRecord {
    std::uint32_t opaque[2];
    std::int32_t boneCount;
    Ptr32<const float> stretch; // one float per bone, or null

    const SkeletonBone& Bone(int i) const {
        return reinterpret_cast<const SkeletonBone*>(this + 1)[i];
    }
};
static_assert(sizeof(SkeletonRecord) == 16);

// The local matrix of a scale, rotation and translation (no stretch).
void SQT_BuildMatrix(const SQT& pose, CFMatrix4& out);
// p and q blended by t along the shorter way, normalised.
void QuatNlerp(float t, const CFQuaternion& p, const CFQuaternion& q, CFQuaternion& out);
void LerpVector3(float w, const float a[3], const float b[3], float out[3]);

void FillDefaultPose(const SkeletonRecord* skeleton, SQT* pose, const BoneMask* mask);
void GetDefaultBonePose(const SkeletonRecord* skeleton, int bone, SQT* out);
// Rotations nlerped, translations lerped; scale, stretch and float 11 untouched.
// out may be a or b.
void BlendPoses(int boneCount, float w, const SQT* a, const SQT* b, SQT* out, const BoneMask* mask);
void BuildGlobalMatrices(const SkeletonRecord* skeleton, const SQT* pose, CFMatrix4* matrices,
                         const BoneMask* mask);
// One bone's global matrix from its chain, without stretch and without buffers.
void BuildBoneGlobalMatrix(const SkeletonRecord* skeleton, int bone, const SQT* pose,
                           CFMatrix4* out);
// out = transpose(bind x global) for the selected bones.
void BuildSkinMatricesFromGlobal(const SkeletonRecord* skeleton, const CFMatrix4* global,
                                 CFMatrix4* out, const BoneMask* mask);
// Every global matrix, then the selected bones' entries become skinning matrices.
void BuildSkinMatrices(const SkeletonRecord* skeleton, const SQT* pose, CFMatrix4* matrices,
                       const BoneMask* mask);
void MirrorPose(const SkeletonRecord* skeleton, const SQT* source, SQT* destination, bool keepRoot,
                const BoneMask* mask);

} // namespace ZQGLAnim
