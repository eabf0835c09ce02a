/*
 * Owns the parts that share a skeleton and stands between that skeleton and them. A pose request
 * first goes to the installed handler, which can bring the part's pose up to date, and then to the
 * part for its matrices. Init must come before the handler is installed, because it releases the
 * old state and the handler with it.
 */
#include "lib/anim/anim_part_array.h"

#include "lib/anim/anim_part.h"
#include "lib/platform/memory/mem.h"

CAnimPartArray::~CAnimPartArray() {
    Release();
}

CAnimPart* CAnimPartArray::CreateItem() {
    return CAnimPart::Create();
}

bool CAnimPartArray::Init(CSkeleton* skeleton, int count) {
    Release();
    if (!skeleton || count < 0)
        return false;
    if (count > 0) {
        parts_ = static_cast<CAnimPart**>(MEM_newarray(std::size_t(count) * sizeof(CAnimPart*)));
        if (!parts_)
            return false;
    }
    skeleton_ = skeleton;
    skeleton->SetCallbacks(this);
    bool all = true;
    for (int i = 0; i < count; ++i) {
        parts_[i] = CreateItem();
        // Counted even when creation failed, so Release covers all slots made so far. One failure
        // makes the result false but keeps the other parts, and GetItem can then return null.
        count_ = i + 1;
        if (!parts_[i] || !parts_[i]->Bind(skeleton, this, i))
            all = false;
    }
    return all;
}

CAnimPart* CAnimPartArray::GetItem(int index) const {
    if (!parts_ || index < 0 || index >= count_)
        return nullptr;
    return parts_[index];
}

void CAnimPartArray::CallPoseHandler(int index, int type, int argument) {
    if (handler_)
        handler_->OnPose(index, type, argument);
}

void CAnimPartArray::Release() {
    for (int i = 0; i < count_; ++i)
        delete parts_[i];
    MEM_deletearray(parts_);
    // The skeleton must not call back into a released array.
    if (skeleton_ && skeleton_->GetCallbacks() == this)
        skeleton_->SetCallbacks(nullptr);
    parts_ = nullptr;
    count_ = 0;
    skeleton_ = nullptr;
    handler_ = nullptr;
}

CFMatrix4* CAnimPartArray::GetPose(int part, int type, int argument) {
    // Type 3 exists for the handler's sake and returns no matrices; type 4 skips the handler.
    if (type != 4)
        CallPoseHandler(part, type, argument);
    CAnimPart* item = GetItem(part);
    if (!item || type == 3)
        return nullptr;
    return item->GetMatrices(type, argument);
}

// On failure the entries before the failing bone are already written and the failing one is null.
bool CAnimPartArray::GetBonePoses(int part, const int* bones, int count, const CFMatrix4** out) {
    CallPoseHandler(part, 1, 0);
    CAnimPart* item = GetItem(part);
    if (!item)
        return false;
    for (int i = 0; i < count; ++i)
        if (!(out[i] = item->GetBoneMatrix(bones[i])))
            return false;
    return true;
}

int CAnimPartArray::GetPartProperty(int part, int property) {
    CAnimPart* item = GetItem(part);
    return item ? item->GetProperty(property) : -1;
}

void CAnimPartArray::SetPartProperty(int part, int property, int value) {
    if (CAnimPart* item = GetItem(part))
        item->SetProperty(property, value);
}
