#include "cmn/render_zqgl/hockeyscene.h"

#include "cmn/render_zqgl/delayedprim.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/hrscene.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/cmn/render_zqgl/viewport.h"

namespace {
HockeyRenderScene* s_scene = nullptr;
}

HockeyRenderScene::HockeyRenderScene(CRenderViewPort* vp, CHRScene* scene)
    : root(scene), viewPort(vp) {
    s_scene = this;
}

HockeyRenderScene::~HockeyRenderScene() {
    if (CHRDelayedPrim* prim = CHRDelayedPrim::Get())
        if (CHRScene* r = root)
            if (CRenderObjNamedGroup* g = r->GetGroup(CHRScene::kTransparent))
                g->Remove(prim);
    CHRDelayedPrim::Destroy();
    CHRInterface::Destroy();
    if (s_scene == this)
        s_scene = nullptr;
}

HockeyRenderScene* RENDER_GetScene() {
    return s_scene;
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
