#include "cmn/render_zqgl/hrhelmet.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/matchview.h"
#include "lib/anim/anim.h"
#include "lib/anim/skeleton.h"

namespace {
int sHeadBone = -1;
} // namespace

HRHelmet::HRHelmet(std::int32_t playerHandle, CRenderFastModel* model)
    : CRenderObjFastModel(model), handle(playerHandle) {
    if (sHeadBone < 0)
        if (CSkeleton* skeleton = ANIM_GetPlayerSkeleton())
            sHeadBone = skeleton->FindBone("head");
}

int HRHelmet::GetHeadBone() {
    return sHeadBone;
}

void HRHelmet::ResetHeadBone() {
    sHeadBone = -1;
}

void HRHelmet::Update() {
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* actor = list != nullptr ? list->Get(handle) : nullptr;
    if (actor == nullptr || actor->effectSlotRequest != 0 || sHeadBone < 0 ||
        sHeadBone >= CSkeleton::GetAllocatedBones())
        return;
    const CFMatrix4* matrix = CHRInterface::GetActorTransform(handle);
    CFMatrix4* buffer = CSkeleton::GetSkinBuffer();
    if (matrix == nullptr || buffer == nullptr)
        return;
    CFMatrix4& head = buffer[sHeadBone];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            head.m[c][r] = matrix->m[r][c];
}

bool HRHelmet::IsOff() const {
    const RenderMatchView& view = RENDER_MatchView();
    return handle >= 0 && handle < std::int32_t(sizeof view.helmetoff) &&
           view.helmetoff[handle] != 0;
}

void HRHelmet::Render() {
    if (IsOff())
        return; // knocked off in a fight: the head goes bare
    Update();
    CRenderObjFastModel::Render();
}
