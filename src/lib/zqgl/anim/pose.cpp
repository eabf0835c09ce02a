/*
 * Turns local bone poses into matrices and combines poses with one another. A pose starts from the
 * skeleton's defaults, can be blended or mirrored as SQT records, and then becomes global
 * matrices, from which the skinning matrices follow. Matrices act on row vectors, so translation
 * sits in the last row and a child's matrix stands to the left of its parent's. The global pass
 * runs upwards through the bones and relies on parents having lower indices than their children.
 */
#include "lib/zqgl/anim/pose.h"

#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"
#include "lib/zqgl/matrix_ops.h"

#include <algorithm>
#include <cstring>

namespace ZQGLAnim {

namespace {

bool Selected(const BoneMask* mask, int bone) {
    return !mask || mask->Test(bone);
}

void LocalMatrix(const SQT& pose, CFMatrix4& out) {
    SQT_BuildMatrix(pose, out);
}

} // namespace

BoneMask& BoneMask::SetAll(bool on) {
    for (std::uint32_t& w : words)
        w = on ? 0xFFFFFFFFu : 0u;
    return *this;
}

void BoneMask::SetAllBits(bool on) {
    SetAll(on);
}

void BoneMask::Set(int bone, bool on) {
    if (bone < 0 || bone >= kMaxBones)
        return;
    // The low five bits pick the bit and the rest pick the word: bone 37 is bit 5 of words[1].
    const std::uint32_t bit = 1u << (bone & 31);
    if (on)
        words[bone >> 5] |= bit;
    else
        words[bone >> 5] &= ~bit;
}

// Each row is a rotated axis times that axis's scale, so scale acts before rotation. The formula
// expects a unit quaternion. Rotation (0, 0, 0.7071, 0.7071) with scale 1 gives the first row (0,
// 1, 0): a quarter turn about z takes x to y.
void SQT_BuildMatrix(const SQT& pose, CFMatrix4& out) {
    const float x = pose.rotation.x, y = pose.rotation.y, z = pose.rotation.z, w = pose.rotation.w;
    const float a = pose.scale[0], b = pose.scale[1], c = pose.scale[2];
    out.m[0][0] = a * (1 - 2 * (y * y + z * z));
    out.m[0][1] = a * (2 * x * y + 2 * z * w);
    out.m[0][2] = a * (2 * x * z - 2 * y * w);
    out.m[0][3] = 0;
    out.m[1][0] = b * (2 * x * y - 2 * z * w);
    out.m[1][1] = b * (1 - 2 * (z * z + x * x));
    out.m[1][2] = b * (2 * y * z + 2 * x * w);
    out.m[1][3] = 0;
    out.m[2][0] = c * (2 * x * z + 2 * y * w);
    out.m[2][1] = c * (2 * y * z - 2 * x * w);
    out.m[2][2] = c * (1 - 2 * (x * x + y * y));
    out.m[2][3] = 0;
    out.m[3][0] = pose.translation[0];
    out.m[3][1] = pose.translation[1];
    out.m[3][2] = pose.translation[2];
    out.m[3][3] = 1;
}

void QuatNlerp(float t, const CFQuaternion& p, const CFQuaternion& q, CFQuaternion& out) {
    const float dot = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    CFQuaternion r;
    // q and -q are the same rotation, so when dot is not positive the blend runs from p to -q.
    // With p = (0, 0, 0, 1), q = (0, 0, 0, -1) and t = 0.5, w becomes 1 - 0.5 * 0 = 1, where a
    // plain lerp would give 0 and leave nothing to normalise.
    if (dot > 0)
        r = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z),
             p.w + t * (q.w - p.w)};
    else
        r = {p.x - t * (p.x + q.x), p.y - t * (p.y + q.y), p.z - t * (p.z + q.z),
             p.w - t * (p.w + q.w)};
    // For unit inputs and t in 0..1 the length is at least about 0.707, because the sign choice
    // above rules out opposed quaternions. r is complete before out is written, so out may be p or
    // q.
    const float length = MATH_sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    out = {r.x / length, r.y / length, r.z / length, r.w / length};
}

void LerpVector3(float w, const float a[3], const float b[3], float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + w * (b[i] - a[i]);
}

void FillDefaultPose(const SkeletonRecord* skeleton, SQT* pose, const BoneMask* mask) {
    const float* stretch = skeleton->stretch.get();
    const int end = mask ? std::min(skeleton->boneCount, mask->End()) : skeleton->boneCount;
    for (int i = 0; i < end; ++i) {
        if (!Selected(mask, i))
            continue;
        GetDefaultBonePose(skeleton, i, &pose[i]);
        // Has to follow GetDefaultBonePose, which sets stretch to 1.0.
        if (stretch)
            pose[i].stretch = stretch[i];
    }
}

void GetDefaultBonePose(const SkeletonRecord* skeleton, int bone, SQT* out) {
    const SkeletonBone& b = skeleton->Bone(bone);
    std::memcpy(out->scale, b.scale, sizeof out->scale);
    out->stretch = 1.0f;
    out->rotation = b.rotation;
    std::memcpy(out->translation, b.translation, sizeof out->translation);
    out->one = 1.0f;
}

void BlendPoses(int boneCount, float w, const SQT* a, const SQT* b, SQT* out,
                const BoneMask* mask) {
    for (int i = 0; i < boneCount; ++i) {
        if (!Selected(mask, i))
            continue;
        QuatNlerp(w, a[i].rotation, b[i].rotation, out[i].rotation);
        LerpVector3(w, a[i].translation, b[i].translation, out[i].translation);
    }
}

// With a mask, a selected bone's parent must be selected too or already have its global matrix in
// matrices, because that entry is read as it stands.
void BuildGlobalMatrices(const SkeletonRecord* skeleton, const SQT* pose, CFMatrix4* matrices,
                         const BoneMask* mask) {
    for (int i = 0; i < skeleton->boneCount; ++i) {
        if (!Selected(mask, i))
            continue;
        CFMatrix4 m;
        LocalMatrix(pose[i], m);
        // Stretch scales x in the parent's space, after the bone's own rotation, and leaves the
        // translation row alone. Going in before the parent multiply, it reaches the children
        // through matrices[i].
        for (int r = 0; r < 3; ++r)
            m.m[r][0] *= pose[i].stretch;
        const int parent = skeleton->Bone(i).parent;
        if (parent >= 0)
            gpMatrixMultiply(&m, &matrices[parent], &m); // m x parent
        matrices[i] = m;
    }
}

void BuildBoneGlobalMatrix(const SkeletonRecord* skeleton, int bone, const SQT* pose,
                           CFMatrix4* out) {
    int chain[kMaxBoneChain];
    int length = 0;
    // Bound skeletons have chains of at most 20 bones with parents below children.
    for (int b = bone; b >= 0 && length < kMaxBoneChain; b = skeleton->Bone(b).parent)
        chain[length++] = b;
    // The chain was gathered from the bone upwards, so its last entry is the root and the loop
    // below walks back down to the bone. bone must be a valid index, so that there is at least one
    // entry.
    LocalMatrix(pose[chain[length - 1]], *out);
    for (int k = length - 2; k >= 0; --k) {
        CFMatrix4 local;
        LocalMatrix(pose[chain[k]], local);
        gpMatrixMultiply(out, out, &local); // local x out
    }
}

void BuildSkinMatricesFromGlobal(const SkeletonRecord* skeleton, const CFMatrix4* global,
                                 CFMatrix4* out, const BoneMask* mask) {
    for (int i = 0; i < skeleton->boneCount; ++i) {
        if (!Selected(mask, i))
            continue;
        // Entry i reads only global[i], which lets BuildSkinMatrices pass one array as both input
        // and output.
        gpMatrixMultiply(&out[i], &global[i], &skeleton->Bone(i).bind); // bind x global
        ZQGL::TransposeMatrix(&out[i]);
    }
}

void BuildSkinMatrices(const SkeletonRecord* skeleton, const SQT* pose, CFMatrix4* matrices,
                       const BoneMask* mask) {
    // No mask here, since an unselected parent still feeds its selected children. Unselected
    // entries therefore end as plain, untransposed global matrices.
    BuildGlobalMatrices(skeleton, pose, matrices, nullptr);
    BuildSkinMatricesFromGlobal(skeleton, matrices, matrices, mask);
}

void MirrorPose(const SkeletonRecord* skeleton, const SQT* source, SQT* destination, bool keepRoot,
                const BoneMask* mask) {
    const int count = skeleton->boneCount;
    if (source == destination) {
        SQT* pose = destination;
        for (int l = 0; l < count; ++l) {
            if (!Selected(mask, l))
                continue;
            const int m = skeleton->Bone(l).mirror;
            // A pair is swapped once, when the loop meets its lower index; for m < l the work is
            // already done. Under a mask the lower bone's bit decides for both. Scale and stretch
            // stay with their bones.
            if (m > l) {
                const CFQuaternion rl = pose[l].rotation, rm = pose[m].rotation;
                float tl[3], tm[3];
                std::memcpy(tl, pose[l].translation, sizeof tl);
                std::memcpy(tm, pose[m].translation, sizeof tm);
                // Reflection in the plane z = 0 negates z of a position, and x and y of a
                // rotation.
                pose[l].rotation = {-rm.x, -rm.y, rm.z, rm.w};
                pose[m].rotation = {-rl.x, -rl.y, rl.z, rl.w};
                pose[l].translation[0] = tm[0];
                pose[l].translation[1] = tm[1];
                pose[l].translation[2] = -tm[2];
                pose[m].translation[0] = tl[0];
                pose[m].translation[1] = tl[1];
                pose[m].translation[2] = -tl[2];
            } else if (m == l) {
                pose[l].rotation.x = -pose[l].rotation.x;
                pose[l].rotation.y = -pose[l].rotation.y;
                pose[l].translation[2] = -pose[l].translation[2];
            }
        }
    } else {
        for (int l = 0; l < count; ++l) {
            if (!Selected(mask, l))
                continue;
            const SQT& s = source[l];
            // The mask is tested on the source bone, and the result lands in its partner's slot.
            // The destination's stretch and one keep their earlier values.
            SQT& d = destination[skeleton->Bone(l).mirror];
            std::memcpy(d.scale, s.scale, sizeof d.scale);
            d.rotation = {-s.rotation.x, -s.rotation.y, s.rotation.z, s.rotation.w};
            d.translation[0] = s.translation[0];
            d.translation[1] = s.translation[1];
            d.translation[2] = -s.translation[2];
        }
    }
    if (!keepRoot) {
        SQT& root = destination[0];
        // All four components change places, so the turn has to read from a copy.
        const CFQuaternion q = root.rotation;
        root.rotation = {q.z, q.w, -q.x, -q.y}; // (0, 1, 0, 0) x q: the half turn about y
        root.translation[0] = -root.translation[0];
        root.translation[2] = -root.translation[2];
    }
}

} // namespace ZQGLAnim
