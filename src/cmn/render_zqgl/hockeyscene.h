// The match's scene object: it owns the scene's managers and draws the
// main view port's root scene. Made by the render start-up.
#pragma once

class CHRScene;
class CRenderViewPort;

class HockeyRenderScene {
public:
    HockeyRenderScene(CRenderViewPort* viewPort, CHRScene* root);
    // The scene teardown: the delayed primitives and the render interface go.
    ~HockeyRenderScene();
    HockeyRenderScene(const HockeyRenderScene&) = delete;
    HockeyRenderScene& operator=(const HockeyRenderScene&) = delete;

    CHRScene* root = nullptr;
    CRenderViewPort* viewPort = nullptr;
    CRenderViewPort* reflection = nullptr;
    int pass = 0; // 0 main, 1 reflection
};

// The match's scene; null outside a match.
HockeyRenderScene* RENDER_GetScene();

// The depth-of-field lens settings that the cameras write; event 26 sets
// the focus actor.
struct LensSettings {
    float focus = 50, aperture = 2.0f, fov = 90.0f, near = 0, scale = 1.0f;
    int focusActor = -1;
};
LensSettings& RENDER_LensSettings();
void RENDER_ResetLensSettings();
