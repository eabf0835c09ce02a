/*
 * Turns one figure's pose into bone matrices on request. Setters and samplers write the pose
 * buffer and mark the matrices stale; GetMatrices rebuilds them when the sample time and the
 * matrix time differ. Before that it settles the root: an attached part first has its parent
 * evaluated, then takes its root from the parent's bone and the offset, while a free part adjusts
 * its root scale at most. Skinning matrices go into a buffer shared by the figures, so a caller
 * must use them before the next request. Bind has to succeed before a part yields anything.
 */
#include "lib/anim/anim_part.h"

#include "lib/anim/anim.h"
#include "lib/anim/anim_part_array.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/math/mathproc.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/zqgl/matrix_ops.h"

#include <cstring>

namespace {

constexpr std::uint32_t kAnimHeap = 0x401;
constexpr float kHalfSqrt2 = 0.70710677f;
constexpr float kQuarterPi = 0.78539819f;

float RowLength(const CFMatrix4& m, int row) {
    const float* r = m.m[row];
    return MATH_sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

} // namespace

CAnimAttachment::CAnimAttachment() {
    offset.Identity();
    mask.SetAll(false);
}

void CAnimAttachment::Clear() {
    parent = nullptr;
    matrix = nullptr;
    offset.Identity();
    // A new attachment starts with inheritScale 1, so a cleared one behaves differently: the root
    // no longer takes the scale of the parent's bone.
    inheritScale = 0;
    offsetValid = 0;
}

// Keeps a pointer into the parent's matrix buffer, not a copy, so later parent poses show through
// it. Binding the parent again frees that buffer; call this again afterwards.
void CAnimAttachment::SetParent(CAnimPart* part, int bone) {
    parent = part;
    matrix = part && part->GetGlobalMatrices() && bone >= 0 && bone < part->GetBoneCount()
                 ? &part->GetGlobalMatrices()[bone]
                 : nullptr;
}

void CAnimAttachment::SetOffset(const CFMatrix4& m) {
    offset = m;
    offsetValid = 1;
}

void CAnimAttachment::AddParentBone(int bone) {
    if (boneCount >= 3)
        return;
    // The list and the mask must agree: the mask selects which parent matrices ParentSkinCount has
    // built, the list which of them it copies.
    bones[boneCount++] = bone;
    mask.Set(bone, true);
}

// Being noexcept, a null from here makes the new expression yield null without running a
// constructor, so Create can return null and its callers must test for it.
void* CAnimPart::operator new(std::size_t size) noexcept {
    return MEM_alloc("CAnimPart", size, kAnimHeap);
}

void CAnimPart::operator delete(void* p) {
    MEM_delete(p);
}

CAnimPart* CAnimPart::Create() {
    return new CAnimPart;
}

CAnimPart::~CAnimPart() {
    FreeBuffers();
}

void CAnimPart::FreeBuffers() {
    HEAP_free(pose_);
    HEAP_free(global_);
    pose_ = nullptr;
    global_ = nullptr;
    poseFloats_ = 0;
    boneCount_ = 0;
}

// Every pose edit must end here. The value -2 differs from the sample times this code sets itself
// (0 and -1), so the next GetMatrices rebuilds; the counter tells outsiders that the pose moved.
void CAnimPart::Changed() {
    ++poseCounter_;
    matrixTime_ = -2.0f;
    chainBuilt_ = 0;
}

bool CAnimPart::Bind(CSkeleton* skeleton, CAnimPartArray* array, int index) {
    FreeBuffers();
    skeleton_ = skeleton;
    array_ = array;
    index_ = index;
    poseCounter_ = -1;
    chainBuilt_ = 0;
    attachment_ = nullptr;
    flags_ &= ~std::uint32_t(kFlagProperty0 | kFlagProperty1 | kFlagMirrored);
    matrixTime_ = -2.0f;
    const ZQGLAnim::SkeletonRecord* record = skeleton ? skeleton->GetRecord() : nullptr;
    const int bones = record ? record->boneCount : 0;
    if (bones > 0) {
        pose_ = static_cast<ZQGLAnim::SQT*>(
            HEAP_alloc("SQTBuffer", bones * std::int32_t(sizeof(ZQGLAnim::SQT)), kAnimHeap));
        global_ = static_cast<CFMatrix4*>(
            HEAP_alloc("GlobMatrx", bones * std::int32_t(sizeof(CFMatrix4)), kAnimHeap));
    }
    // Covers a null skeleton, one without bones and a failed allocation alike. The part ends
    // unbound with bone count 0, which the other methods test before touching the buffers.
    if (!pose_ || !global_) {
        FreeBuffers();
        skeleton_ = nullptr;
        array_ = nullptr;
        index_ = -1;
        return false;
    }
    boneCount_ = bones;
    poseFloats_ = bones * 12;
    ZQGLAnim::FillDefaultPose(record, pose_, nullptr);
    sampleTime_ = 0;
    return true;
}

int CAnimPart::GetProperty(int property) {
    switch (property) {
    case 0:
    case 1:
    case 2:
        return int(flags_ >> property & 1);
    case 3:
        return poseCounter_;
    default:
        return -1;
    }
}

void CAnimPart::SetProperty(int property, int value) {
    if (property < 0 || property > 2)
        return;
    const std::uint32_t bit = 1u << property;
    const std::uint32_t before = flags_;
    flags_ = value ? flags_ | bit : flags_ & ~bit;
    if (property == 2 && flags_ != before)
        SetSampleTime(-1.0f); // the pose must be sampled again, mirrored or not
}

// With a buffer given, the default pose goes there and the part's own pose stays, yet the sample
// time and the counter change either way.
void CAnimPart::ResetPose(ZQGLAnim::SQT* pose) {
    if (!skeleton_ || !skeleton_->GetRecord())
        return;
    ZQGLAnim::FillDefaultPose(skeleton_->GetRecord(), pose ? pose : pose_, nullptr);
    sampleTime_ = 0;
    Changed();
}

void CAnimPart::SetBoneRotation(const CFQuaternion& rotation, int bone) {
    if (bone < 0 || bone >= boneCount_)
        return;
    pose_[bone].rotation = rotation;
    Changed();
}

void CAnimPart::SetBoneTranslation(const CFVector3& t, int bone) {
    SetBoneTranslationXYZ(t.x, t.y, t.z, bone);
}

void CAnimPart::SetBoneTranslationXYZ(float x, float y, float z, int bone) {
    if (bone < 0 || bone >= boneCount_)
        return;
    pose_[bone].translation[0] = x;
    pose_[bone].translation[1] = y;
    pose_[bone].translation[2] = z;
    Changed();
}

void CAnimPart::SetRootFromMatrix(const CFMatrix4& matrix) {
    if (boneCount_ == 0)
        return;
    // Cycles the three axis rows of the matrix and leaves its translation row as it is.
    static constexpr CFMatrix4 kAxes(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    CFMatrix4 m;
    MATH_matrixmultiply(&kAxes, &matrix, &m);
    float translation[4];
    ZQGL::DecomposeMatrix(&m, &pose_[0].rotation, translation);
    std::memcpy(pose_[0].translation, translation, sizeof pose_[0].translation);
    Changed();
}

void CAnimPart::SetRootRotation(float angle) {
    if (boneCount_ == 0)
        return;
    float s, c;
    // The result is a unit quaternion for any angle. At angle 0 both sine and cosine are 0.7071,
    // which makes all four components 0.5.
    MATH_sincos(angle / 2 + kQuarterPi, &s, &c);
    pose_[0].rotation = {kHalfSqrt2 * s, kHalfSqrt2 * s, kHalfSqrt2 * c, kHalfSqrt2 * c};
    Changed();
}

void CAnimPart::UpdateRoot(int argument) {
    if (boneCount_ == 0)
        return;
    ZQGLAnim::SQT& root = pose_[0];
    const float u = uniformScale;
    if (attachment_) {
        CAnimPart* parent = attachment_->parent;
        const CFMatrix4* m = attachment_->matrix;
        // The parent goes first, handler and then matrices, because the attachment's matrix points
        // into the parent's buffer and would otherwise still hold its previous pose. A parent that
        // is itself attached repeats this one level up.
        if (parent) {
            if (parent->array_)
                parent->array_->CallPoseHandler(parent->index_, 1, argument);
            parent->GetMatrices(1, argument);
        }
        // Row lengths are the scale of the parent's bone along each axis: a row (0, 2, 0) with
        // uniform scale 1.5 gives 3.
        if (parent && m && attachment_->inheritScale == 1) {
            for (int r = 0; r < 3; ++r)
                root.scale[r] = u != 1.0f ? RowLength(*m, r) * u : RowLength(*m, r);
        } else if (u != 1.0f) {
            root.scale[0] = root.scale[1] = root.scale[2] = u;
        }
        CFMatrix4 n;
        if (attachment_->offsetValid == 1) {
            n = attachment_->offset;
            if (m)
                MATH_matrixmultiply(&attachment_->offset, m, &n); // offset x M
        } else if (m) {
            n = *m;
        } else {
            return;
        }
        root.rotation.FromMatrix4(n);
        std::memcpy(root.translation, n.m[3], sizeof root.translation);
        // Marked on each request, even if nothing moved: the parent can move while this part's own
        // sample time stays the same.
        Changed();
        return;
    }
    const float scale = ANIM_GetPlayerScale() ? kPlayerRootScale : u;
    // The comparison keeps a free part's matrices valid; without it each request would force a
    // rebuild.
    if ((flags_ & kFlagRootScale) &&
        (root.scale[0] != scale || root.scale[1] != scale || root.scale[2] != scale)) {
        root.scale[0] = root.scale[1] = root.scale[2] = scale;
        Changed();
    }
}

void CAnimPart::BuildMatrices() {
    const ZQGLAnim::SkeletonRecord* record = skeleton_->GetRecord();
    ANIM_BuildGlobalMatrices(record, pose_, global_);
    const float factor = ANIM_GetPlayerScale() && !attachment_ ? 1.0f : rowScale;
    if (factor != 1.0f) {
        // Applied after the hierarchy is complete, so each bone is scaled once and the factor does
        // not pile up from parent to child. The first axis row and the translation keep their
        // values.
        for (int i = 0; i < boneCount_; ++i) {
            for (int r = 1; r <= 2; ++r) {
                for (int k = 0; k < 3; ++k)
                    global_[i].m[r][k] *= factor;
                global_[i].m[r][3] = 0;
            }
        }
    }
    matrixTime_ = sampleTime_;
    chainBuilt_ = 0;
}

bool CAnimPart::BuildChain(int bone) {
    const ZQGLAnim::SkeletonRecord* record = skeleton_->GetRecord();
    const float factor = ANIM_GetPlayerScale() && !attachment_ ? 1.0f : rowScale;
    if (attachment_ || factor != 1.0f || boneCount_ > 64 || bone < 0 || bone >= boneCount_)
        return false;
    // Climbs from the bone to the nearest ancestor already built, then builds back down, as a
    // child needs its parent's finished matrix. For bone 5 under 2 under 0 the list is 5, 2, 0 and
    // the build order 0, 2, 5; asking next for bone 6 under 2 builds 6 alone.
    int chain[64];
    int n = 0;
    for (int b = bone; b >= 0 && !(chainBuilt_ >> b & 1);) {
        const int parent = record->Bone(b).parent;
        // The whole build reads such a parent before making it: only it is right.
        if (parent >= b || n == 64)
            return false;
        chain[n++] = b;
        b = parent;
    }
    while (n > 0) {
        const int b = chain[--n];
        ZQGLAnim::SQT_BuildMatrix(pose_[b], global_[b]);
        const int parent = record->Bone(b).parent;
        if (parent >= 0)
            ZQGLAnim::gpMatrixMultiply(&global_[b], &global_[parent], &global_[b]);
        chainBuilt_ |= std::uint64_t(1) << b;
    }
    return true;
}

const CFMatrix4* CAnimPart::GetBoneMatrix(int bone) {
    if (bone < 0 || bone >= boneCount_)
        return nullptr;
    CFMatrix4* m = GetMatrices(1, 0);
    return m ? &m[bone] : nullptr;
}

// Returns how many parent matrices now stand at the front of the buffer. They are built at their
// own bone indices, then copied down in reverse list order: bones {5, 9} put 9 at slot 0 and 5 at
// slot 1, and the part's own matrices start at slot 2. The parent's global matrices are read as
// they are, so UpdateRoot must have run.
int CAnimPart::ParentSkinCount(CFMatrix4* skin, int capacity) {
    if (!attachment_ || attachment_->boneCount == 0)
        return 0;
    CAnimPart* parent = attachment_->parent;
    if (!parent || !parent->skeleton_ || !parent->skeleton_->GetRecord() || !parent->global_ ||
        parent->boneCount_ > capacity)
        return 0;
    ZQGLAnim::BuildSkinMatricesFromGlobal(parent->skeleton_->GetRecord(), parent->global_, skin,
                                          &attachment_->mask);
    int copied = 0;
    for (int k = attachment_->boneCount - 1; k >= 0; --k) {
        const int b = attachment_->bones[k];
        if (b >= 0 && b < parent->boneCount_)
            skin[copied++] = skin[b];
    }
    return copied;
}

CFMatrix4* CAnimPart::GetMatrices(int type, int argument) {
    if (!skeleton_ || boneCount_ == 0 || (type < 0 || type > 2))
        return nullptr;
    if (type == 2) {
        // For type 2 the argument is a bone index, not an evaluation flag, so the parent is asked
        // with 0.
        UpdateRoot(0);
        if (argument < 0 || argument >= boneCount_)
            return nullptr;
        // Builds one matrix and leaves the matrix time stale, so a later request for all of them
        // still does the whole build.
        if (sampleTime_ != matrixTime_)
            ZQGLAnim::BuildBoneGlobalMatrix(skeleton_->GetRecord(), argument, pose_,
                                            &global_[argument]);
        return &global_[argument];
    }
    UpdateRoot(argument);
    if (sampleTime_ != matrixTime_)
        BuildMatrices();
    if (type == 1)
        return global_;
    CFMatrix4* skin = CSkeleton::GetSkinBuffer();
    const int capacity = CSkeleton::GetAllocatedBones();
    if (!skin)
        return nullptr;
    const int n = ParentSkinCount(skin, capacity);
    if (n + boneCount_ > capacity)
        return nullptr; // the shared buffer cannot hold this figure
    ZQGLAnim::BuildSkinMatricesFromGlobal(skeleton_->GetRecord(), global_, skin + n, nullptr);
    return skin;
}

void CAnimPart::ApplyMirror() {
    if (!(flags_ & kFlagMirrored) || boneCount_ == 0)
        return;
    // The mirror works in place on the whole pose, so the root's placement is saved and put back.
    // Run it once per sampled pose; a second run would mirror the mirrored one.
    const CFQuaternion rotation = pose_[0].rotation;
    float translation[3];
    std::memcpy(translation, pose_[0].translation, sizeof translation);
    ZQGLAnim::MirrorPose(skeleton_->GetRecord(), pose_, pose_, false, nullptr);
    pose_[0].rotation = rotation;
    std::memcpy(pose_[0].translation, translation, sizeof translation);
}
