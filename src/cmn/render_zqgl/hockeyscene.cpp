#include "cmn/render_zqgl/hockeyscene.h"

#include "cmn/render_zqgl/arenacomponent.h"
#include "cmn/render_zqgl/arenaloader.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/lightmanager.h"
#include "cmn/render_zqgl/props.h"
#include "cmn/render_zqgl/rendernew.h"
#include "cmn/render_zqgl/rmload.h"
#include "cmn/render_zqgl/scenepasses.h"
#include "cmn/render_zqgl/screenfx.h"
#include "cmn/render_zqgl/tuning.h"
#include "cmn/render_zqgl/viewcam.h"
#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/cmn/render_zqgl/render_font.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"

namespace {

HockeyRenderScene* s_scene = nullptr;
CRenderFont* s_indicatorFont = nullptr;

// The off-play group shows while the game is outside play or a replay runs.
void offPlayVisibility(CRenderObj* group) {
    group->visible = CHRInterface::IsOutsidePlay() || CHRInterface::IsReplayActive();
}

void drawBars(CRenderViewPort* vp, int h) {
    const float w = vp->GetWidth(), bottom = vp->GetHeight();
    const std::uint32_t black[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    const RenderPoint top[4] = {{0, 0, 0}, {w, 0, 0}, {w, float(h), 0}, {0, float(h), 0}};
    const RenderPoint low[4] = {
        {0, bottom - float(h), 0}, {w, bottom - float(h), 0}, {w, bottom, 0}, {0, bottom, 0}};
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(1, 0);
    RENDERSTATE_Push(4, 2);
    CRender::DrawQuad(top, black, nullptr);
    CRender::DrawQuad(low, black, nullptr);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
    RENDERSTATE_Pop(1);
}

} // namespace

HockeyRenderScene::HockeyRenderScene(CRenderViewPort* vp, CHRScene* scene)
    : root(scene), viewPort(vp) {
    if (root)
        if (CRenderObjNamedGroup* offPlay = root->GetGroup(CHRScene::kOffPlay))
            offPlay->update = offPlayVisibility;
    s_scene = this;
}

void HockeyRenderScene::Unlink(CRenderObj* object) {
    if (root && object)
        root->Unlink(object);
}

HockeyRenderScene::~HockeyRenderScene() {
    // The marker slot must not keep the indicator that goes here.
    RENDER_RestoreMarkerSlot();
    Unlink(replayIndicator);
    renderDelete(replayIndicator);
    for (CRenderFastModel*& model : models)
        renderDelete(model);
    if (CHRDelayedPrim* prim = CHRDelayedPrim::Get())
        Unlink(prim);
    CHRDelayedPrim::Destroy();
    if (indicatorFont == s_indicatorFont)
        s_indicatorFont = nullptr;
    delete indicatorFont;
    indicatorFont = nullptr;
    if (DepthOfFieldRenderObj* dof = DepthOfFieldRenderObj::Get()) {
        Unlink(dof);
        DepthOfFieldRenderObj::Set(nullptr);
        renderDelete(dof);
    }
    CHRInterface::Destroy();
    Unlink(tint);
    renderDelete(tint);
    Unlink(props);
    renderDelete(props);
    Unlink(crowdBulbs);
    renderDelete(crowdBulbs);
    ArenaComponents::Destroy();
    renderDelete(arenaLoader);
    if (lightEffects) {
        Unlink(lightEffects);
        CHRLightEffectsGroup::Destroy();
        lightEffects = nullptr;
    }
    Unlink(lights);
    renderDelete(lights);
    Unlink(effects);
    renderDelete(effects);
    for (CTextureFile*& file : textureFiles) {
        delete file;
        file = nullptr;
    }
    if (indicators) {
        Unlink(indicators);
        indicators->Setup(nullptr);
        indicators = nullptr;
    }
    Unlink(characters);
    renderDelete(characters);
    Unlink(&hook);
    if (root)
        if (CRenderObjNamedGroup* offPlay = root->GetGroup(CHRScene::kOffPlay))
            offPlay->update = nullptr;
    if (s_scene == this)
        s_scene = nullptr;
}

void HockeyRenderScene::Render(int which) {
    pass = which;
    CRenderViewPort* vp = which == 0 ? viewPort : which == 1 ? reflection : nullptr;
    if (vp)
        RenderViewPort(vp);
}

void HockeyRenderScene::RenderViewPort(CRenderViewPort* vp) {
    const RenderViewCamera& view = RENDER_GetViewCamera();
    if (CRenderCamera* camera = vp->GetCamera())
        camera->SetTransform(RENDER_DeviceCameraTransform(view.transform));
    // The cameras' field of view is the half angle.
    const float fov = view.fov * 57.29578f * 2;
    // The square snapshot target is shown stretched over the screen: drawn
    // in the screen's shape, the stretched picture is the screen's.
    const bool snapshot = vp == reflection && viewPort;
    if (fov != vp->GetFov() || snapshot) {
        const CRenderViewPort* shape = snapshot ? viewPort : vp;
        const float aspect = shape->GetHeight() > 0 ? shape->GetWidth() / shape->GetHeight() : 1.0f;
        vp->SetProjection(fov, aspect, vp->GetNear(), vp->GetFar());
        const CHRInterface* hr = CHRInterface::Get();
        vp->UpdateNearPlane(hr && hr->livePlay);
    }
    vp->Begin();
    vp->Clear();
    CRenderObjGroup::sRenderInUpdateLevel = TUNING_GetInt(TUNING_SCENE, 0);
    if (vp == viewPort && root)
        root->Update(); // the tree's updates, then its drawing
    else
        vp->RenderScene();
    if (pass == 0) {
        ISceneUpperPasses& upper = RENDER_UpperPasses();
        upper.DrawTransition(vp);
        upper.OverlayFadeCheck(vp);
        const CHRInterface* hr = CHRInterface::Get();
        const int h = hr ? hr->GetWideScreenBarHeight() : 0;
        if (h > 0)
            drawBars(vp, h);
    }
    vp->End();
}

void HockeyRenderScene::SetSlot(int index, CRenderFastModel* model) {
    if (index >= 0 && index < kModelSlots)
        models[index] = model;
}

void HockeyRenderScene::RefreshPlayerModel(int player) {
    if (characters)
        characters->RefreshPlayerModel(player);
}

HockeyRenderScene* RENDER_GetScene() {
    return s_scene;
}

CRenderFont* RENDER_GetIndicatorFont() {
    return s_indicatorFont;
}

void RENDER_SetIndicatorFont(CRenderFont* font) {
    s_indicatorFont = font;
}

namespace {
LensSettings s_lens;
}

LensSettings& RENDER_LensSettings() {
    return s_lens;
}

void RENDER_ResetLensSettings() {
    s_lens = LensSettings();
}
