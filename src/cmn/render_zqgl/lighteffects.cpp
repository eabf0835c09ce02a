#include "cmn/render_zqgl/lighteffects.h"

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/platform/threads/timesource.h"

#include <new>

namespace {
CHRLightEffectsGroup* s_group = nullptr;
}

void CHRLightEffectsGroup::SetCutscene(std::uint8_t flag) {
    for (std::uint8_t& item : cutscene)
        item = flag;
}

void CHRLightEffectsGroup::Update() {
    const CHRInterface* hr = CHRInterface::Get();
    const std::int32_t now = hr && hr->renderClock ? hr->renderClock->GetRaw() : 0;
    const CHRSystemState* state = CHRSystemState::Get();
    const std::int32_t start = state ? state->cutsceneStart : 0;
    visible =
        LIGHTFX_Update(this, hr && hr->livePlay, float(now - start) * 0.00125f, RENDER_FrameTime());
    if (visible)
        CRenderObjGroup::Update();
}

CHRLightEffectsGroup* CHRLightEffectsGroup::Get() {
    return s_group;
}

CHRLightEffectsGroup* CHRLightEffectsGroup::Create() {
    if (!s_group) {
        void* block =
            CRender::GetAllocator()->Alloc("CHRLightEffectsGroup", sizeof(CHRLightEffectsGroup), 0);
        s_group = block ? ::new (block) CHRLightEffectsGroup : nullptr;
    }
    return s_group;
}

void CHRLightEffectsGroup::Destroy() {
    if (s_group) {
        s_group->~CHRLightEffectsGroup();
        CRender::GetAllocator()->Free(s_group);
    }
    s_group = nullptr;
}
