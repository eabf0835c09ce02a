// Animated parts: one figure bound to a skeleton, with its pose (one SQT per
// bone) and its model-space bone matrices, free or attached to a bone of
// another part.
#pragma once

#include "lib/platform/core/classcast.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/quaternion.h"
#include "lib/zqgl/anim/pose.h"

#include <cstddef>
#include <cstdint>

class CSkeleton;
class CAnimPart;
class CAnimPartArray;

// Where an attached part hangs: a parent part's bone, an optional offset, and
// up to three parent bones whose skinning matrices precede the part's own.
class CAnimAttachment {
public:
    CAnimAttachment();
    // Parent and matrix null, offset identity, both bytes 0; bones and mask kept.
    void Clear();
    // The parent bone's global matrix (null without a part or for a bone it lacks).
    void SetParent(CAnimPart* part, int bone);
    void SetOffset(const CFMatrix4& offset);
    // A fourth bone is ignored.
    void AddParentBone(int bone);

    CFMatrix4 offset;
    CAnimPart* parent = nullptr;
    const CFMatrix4* matrix = nullptr;
    std::uint8_t inheritScale = 1;
    std::uint8_t offsetValid = 0;
    ZQGLAnim::BoneMask mask;
    std::int32_t bones[3] = {-1, -1, -1};
    std::int32_t boneCount = 0;
};

class CAnimPart {
public:
    friend struct PlayerAnimState; // the whole-state walk
    // The part kinds, for CLASS_cast.
    enum : std::uint8_t { kClass = 0, kPlayer = 0x1 };
    std::uint8_t classes = 0; // one bit per class built, set by the constructors

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);
    static CAnimPart* Create();

    CAnimPart() = default;
    virtual ~CAnimPart();
    CAnimPart(const CAnimPart&) = delete;
    CAnimPart& operator=(const CAnimPart&) = delete;

    virtual bool Bind(CSkeleton* skeleton, CAnimPartArray* array, int index);
    // 0 skinning matrices (in the shared buffer), 1 global matrices, 2 one
    // bone's global matrix; null for any other type.
    virtual CFMatrix4* GetMatrices(int type, int argument);
    virtual int GetProperty(int property);
    // One bone's global matrix as GetMatrices(1, 0) has it; null for a bone
    // outside the part. Parts that can build it along its chain alone do.
    virtual const CFMatrix4* GetBoneMatrix(int bone);
    virtual void SetProperty(int property, int value);

    void ResetPose(ZQGLAnim::SQT* pose);
    void SetBoneRotation(const CFQuaternion& rotation, int bone);
    void SetBoneTranslation(const CFVector3& translation, int bone);
    void SetBoneTranslationXYZ(float x, float y, float z, int bone);
    void SetRootFromMatrix(const CFMatrix4& matrix);
    void SetRootRotation(float angle);
    void UpdateRoot(int argument);
    void BuildMatrices();
    void ApplyMirror();
    void SetAttachment(CAnimAttachment* attachment) { attachment_ = attachment; }

    CSkeleton* GetSkeleton() const { return skeleton_; }
    CAnimPartArray* GetArray() const { return array_; }
    int GetIndex() const { return index_; }
    int GetBoneCount() const { return boneCount_; }
    ZQGLAnim::SQT* GetPose() const { return pose_; }
    CFMatrix4* GetGlobalMatrices() const { return global_; }
    CAnimAttachment* GetAttachment() const { return attachment_; }
    int GetPoseCounter() const { return poseCounter_; }
    float GetSampleTime() const { return sampleTime_; }
    void SetSampleTime(float t) {
        sampleTime_ = t;
        chainBuilt_ = 0;
    }
    // A new pose is in the buffer: the matrices are stale; `counted` moves
    // the pose-change counter too.
    void MarkPoseChanged(bool counted) {
        if (counted)
            ++poseCounter_;
        matrixTime_ = -2.0f;
        chainBuilt_ = 0;
    }
    float GetMatrixTime() const { return matrixTime_; }
    std::uint32_t GetFlags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }

    float uniformScale = 1.0f;
    float rowScale = 1.0f;

    enum : std::uint32_t {
        kFlagProperty0 = 1,
        kFlagProperty1 = 2,
        kFlagMirrored = 4,
        kFlagRootScale = 8, // apply the uniform scale to the root when free
    };

protected:
    void FreeBuffers();
    void Changed();
    int ParentSkinCount(CFMatrix4* skin, int capacity);
    // Builds the global matrices of `bone` and of those of its ancestors not
    // built since the pose changed, with BuildMatrices' arithmetic, so each is
    // bit for bit what the whole build makes. False, with nothing marked, for
    // a part whose matrices only the whole build makes right (attached, rows
    // scaled, more than 64 bones, a parent after its child).
    bool BuildChain(int bone);

    CSkeleton* skeleton_ = nullptr;
    CAnimPartArray* array_ = nullptr;
    ZQGLAnim::SQT* pose_ = nullptr; // "SQTBuffer"
    int poseFloats_ = 0;            // bones x 12
    CFMatrix4* global_ = nullptr;   // "GlobMatrx", model space
    int boneCount_ = 0;
    CAnimAttachment* attachment_ = nullptr; // null while free
    int index_ = -1;
    int poseCounter_ = 0;      // -1 after Bind
    float sampleTime_ = -1.0f; // -1: not sampled
    float matrixTime_ = -2.0f; // -2: stale
    std::uint32_t flags_ = kFlagProperty0 | kFlagProperty1 | kFlagRootScale;
    // Bones whose global matrix BuildChain made for the present pose, while
    // the matrices as a whole are stale; cleared with every pose change.
    std::uint64_t chainBuilt_ = 0;
};
