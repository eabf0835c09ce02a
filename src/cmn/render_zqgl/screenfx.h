// The two full-screen render objects of the transparent end of the tree:
// the screen tint (a vignette ring or a full-screen quad between the
// letterbox bars, chosen through the render interface) and the depth-of-field
// object, which keeps its place and the lens settings and draws nothing.
#pragma once

#include "lib/zqgl/render_obj.h"

class CTexture;
class CRenderViewPort;
struct LensSettings;

class HRTint : public CRenderObj {
public:
    static constexpr int kPriority = 1055;
    static constexpr int kVertices = 25; // a centre, an inner and an outer ring of 12

    explicit HRTint(CTexture* tint) : texture(tint) {}
    // Nothing while the screen effect is off or the reflection pass runs.
    void Render() override;

    CTexture* texture = nullptr; // "TINT"; without it the full-screen quad is not drawn
};

class DepthOfFieldRenderObj : public CRenderObj {
public:
    static constexpr int kPriority = -1;

    explicit DepthOfFieldRenderObj(CRenderViewPort* viewPort) : viewPort(viewPort) {}
    void Render() override {}
    // The lens settings the cameras write (RENDER_ResetLensSettings restores them).
    static LensSettings& Lens();

    // The match's object, null outside a match.
    static DepthOfFieldRenderObj* Get();
    static void Set(DepthOfFieldRenderObj* object);

    CRenderViewPort* viewPort = nullptr;
};
