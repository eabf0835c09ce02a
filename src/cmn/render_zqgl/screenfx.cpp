/*
 * Draws the tint that covers the current view port and keeps a pointer to the current
 * depth-of-field object. HRTint::Render decides whether the tint shows, then uses one of two
 * helpers: a textured quad for mode 1, a vignette of coloured vertices for other modes. Both
 * helpers push four render states before drawing and pop the same four afterwards.
 */
#include "cmn/render_zqgl/screenfx.h"

#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/math/vector.h"

#include <cmath>

namespace {

DepthOfFieldRenderObj* s_depthOfField = nullptr;

// Packs r, g, b, a bytes as 0xAARRGGBB: {0x10, 0x20, 0x30, 0x40} gives 0x40102030. Each byte is
// widened to unsigned first, as shifting a promoted int by 24 could overflow.
std::uint32_t argb(const std::uint8_t rgba[4]) {
    return std::uint32_t(rgba[3]) << 24 | std::uint32_t(rgba[0]) << 16 |
           std::uint32_t(rgba[1]) << 8 | std::uint32_t(rgba[2]);
}

void drawQuadTint(CRenderViewPort* vp, CTexture* texture, int bars) {
    RENDERSTATE_Push(4, 2);
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(1, 0);
    RENDERSTATE_Push(2, 1);
    if (texture) {
        // The bars come off both ends: at y 0, height 480 and bars 60 the quad runs from 60 to
        // 420.
        const float top = vp->GetY() + float(bars);
        const float bottom = vp->GetY() + vp->GetHeight() - float(bars);
        const float left = vp->GetX(), right = vp->GetX() + vp->GetWidth();
        const RenderPoint points[4] = {
            {left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}};
        const RenderTexCoord uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        CRender::DrawTexturedQuad(points, uvs, white, texture, nullptr);
    }
    // The pops stay outside the texture test so that they match the pushes even when nothing is
    // drawn.
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(0);
}

void drawVignette(CRenderViewPort* vp, const CHRInterface& hr) {
    const float w = vp->GetWidth(), h = vp->GetHeight();
    const float cx = w / 2, cy = h / 2;
    // Ring sizes come from the half diagonal: 640 x 480 gives e = 400, so the outer ring reaches
    // 480 across and 480 * 0.75 = 360 down.
    const float e = std::sqrt(cx * cx + cy * cy);
    const float outer = 1.2f * e, inner = 0.6f * e;
    const float innerScale = (h - 40) / w, outerScale = h / w;
    CFVector3 positions[HRTint::kVertices];
    std::uint32_t colours[HRTint::kVertices];
    std::uint8_t centre[4] = {hr.colour1[0], hr.colour1[1], hr.colour1[2], 17};
    positions[0] = CFVector3(cx, cy, 0);
    colours[0] = argb(centre);
    for (int k = 0; k < 12; ++k) {
        const float a = float(k) * (3.14159265f / 6);
        const float c = MATH_cos(a), s = MATH_sin(a);
        positions[1 + k] = CFVector3(cx + c * inner, cy + s * inner * innerScale, 0);
        colours[1 + k] = argb(hr.colour2);
        positions[13 + k] = CFVector3(cx + c * outer, cy + s * outer * outerScale, 0);
        colours[13 + k] = argb(hr.colour1);
    }
    int triangles[12 * 3];
    for (int i = 1; i <= 12; ++i) {
        triangles[3 * (i - 1)] = 0;
        triangles[3 * (i - 1) + 1] = i;
        triangles[3 * (i - 1) + 2] = i == 12 ? 1 : i + 1;
    }
    int quads[12 * 4];
    for (int k = 0; k < 12; ++k) {
        const bool last = k == 11;
        // Joins the rings: k = 0 gives 13, 14, 2, 1 and k = 11 wraps to 24, 13, 1, 12.
        quads[4 * k] = 13 + k;
        quads[4 * k + 1] = last ? 13 : 14 + k;
        quads[4 * k + 2] = last ? 1 : 2 + k;
        quads[4 * k + 3] = 1 + k;
    }
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(1, 0);
    RENDERSTATE_Push(4, 2);
    RENDERSTATE_Push(2, 1);
    CRender::DrawTriangles(12, triangles, positions, HRTint::kVertices, colours, nullptr);
    CRender::DrawQuadList(12, quads, positions, HRTint::kVertices, colours, nullptr);
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(4);
    RENDERSTATE_Pop(1);
    RENDERSTATE_Pop(0);
}

} // namespace

void HRTint::Render() {
    const CHRInterface* hr = CHRInterface::Get();
    const HockeyRenderScene* scene = RENDER_GetScene();
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    // A missing scene does not stop the tint; only a scene in pass 1 does.
    if (!hr || !hr->screenEffect || !vp || (scene && scene->pass == 1))
        return;
    if (hr->screenEffectMode == 1)
        drawQuadTint(vp, texture, hr->GetWideScreenBarHeight());
    else
        drawVignette(vp, *hr);
}

LensSettings& DepthOfFieldRenderObj::Lens() {
    return RENDER_LensSettings();
}

DepthOfFieldRenderObj* DepthOfFieldRenderObj::Get() {
    return s_depthOfField;
}

// Stores the pointer without owning it, so the caller must pass null before its object is deleted.
void DepthOfFieldRenderObj::Set(DepthOfFieldRenderObj* object) {
    s_depthOfField = object;
}
