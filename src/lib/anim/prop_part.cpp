/*
 * Gives a prop its global matrix, either through the base part when the skeleton has a record, or
 * from a single heap matrix placed by an attachment to another part's bone. Bind chooses between
 * the two, and GetMatrices follows that choice by testing whether global_ is the prop's own
 * matrix. A rigid request brings the parent part up to date first, then combines offset and bone.
 * InitRigid lets a skeleton without a record hold the shared buffers that type 0 requests write
 * into.
 */
#include "lib/anim/prop_part.h"

#include "lib/anim/anim_part_array.h"
#include "lib/platform/memory/heap.h"

namespace {

constexpr std::uint32_t kPropHeap = 0x400;

} // namespace

CPropAnimPart::~CPropAnimPart() {
    embedded_.Clear();
    // The prop buffer is this class's, not the base's to free.
    if (global_ == propMatrix_)
        global_ = nullptr;
    HEAP_free(propMatrix_);
    propMatrix_ = nullptr;
}

bool CPropAnimPart::Bind(CSkeleton* skeleton, CAnimPartArray* array, int index) {
    // Detached before either path, so the base class never frees or reuses the prop matrix as its
    // own buffer.
    if (global_ == propMatrix_)
        global_ = nullptr;
    if (skeleton && skeleton->GetRecord()) {
        const bool bound = CAnimPart::Bind(skeleton, array, index);
        attachment_ = &embedded_;
        return bound;
    }
    FreeBuffers(); // a skinned binding's buffers before it
    if (!propMatrix_) {
        propMatrix_ = static_cast<CFMatrix4*>(
            HEAP_alloc("PropGlobMatrx", std::int32_t(sizeof(CFMatrix4)), kPropHeap));
        if (!propMatrix_)
            return false;
        *propMatrix_ = g_IdentityMatrix;
    }
    skeleton_ = skeleton;
    array_ = array;
    index_ = index;
    boneCount_ = 1;
    global_ = propMatrix_;
    SetSampleTime(0);
    attachment_ = &embedded_;
    return true;
}

CFMatrix4* CPropAnimPart::GetPropMatrix(int argument) {
    CFMatrix4* out = global_;
    if (!out)
        return nullptr;
    CAnimAttachment* at = attachment_;
    if (at && at->parent) {
        // The parent is evaluated before at->matrix is read, so the prop follows this pose and not
        // the one before.
        CAnimPart* parent = at->parent;
        if (parent->GetArray())
            parent->GetArray()->CallPoseHandler(parent->GetIndex(), 1, argument);
        parent->GetMatrices(1, argument);
    }
    const CFMatrix4* bone = at ? at->matrix : nullptr;
    if (at && at->offsetValid) {
        *out = bone ? at->offset.Multiply(*bone) : at->offset;
    } else {
        *out = bone ? *bone : g_IdentityMatrix;
    }
    return out;
}

CFMatrix4* CPropAnimPart::GetMatrices(int type, int argument) {
    if (!IsRigid())
        return CAnimPart::GetMatrices(type, argument);
    switch (type) {
    case 0: {
        CFMatrix4* skin = CSkeleton::GetSkinBuffer();
        CFMatrix4* m = GetPropMatrix(argument);
        if (!skin || !m)
            return nullptr;
        skin[0] = *m;
        return skin;
    }
    case 1:
    case 2:
        return GetPropMatrix(argument);
    default:
        return nullptr;
    }
}

bool CPropSkeleton::InitRigid(const char* name) {
    name_ = name;
    if (holdsBuffers_)
        return GetSkinBuffer() != nullptr;
    const bool allocated = AllocBuffers(1);
    // Set even after a failed allocation: AllocBuffers has counted the reference by then, and
    // Unload must give it back.
    holdsBuffers_ = 1;
    return allocated;
}
