// The light-effects group's lights as the render interface and the
// cut-scene switch address them: 4 gel, 12 cone and 16 spot lights, the
// four cut-scene rings and the cut-scene items. The model load hangs the
// group into the ice-above group; the lights' drawing comes with the light
// drawing, and these are the records it draws from.
#pragma once

#include "cmn/render_zqgl/lightmanager.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

struct HRGelLight {
    std::uint8_t shown = 0;
    CFVector4 position{0, 0, 0, 1};
    float range = 0, angle = 0, spin = 0;
};

struct HRConeLight {
    std::uint8_t shown = 0;
    CFVector4 direction{0, 0, 0, 1};
    CFVector4 position{0, 0, 0, 1};
    std::uint8_t colour[4] = {}; // the light's own byte order
    float angle = 0, range = 0, intensity = 0;
};

// A spot hangs at its position and shines on its target: an actor's place
// (handle 0 or more) or the puck's (a negative handle); it is drawn where it
// shines, at position + direction.
struct HRSpotLight {
    std::uint8_t shown = 0;
    CFVector4 position{0, 0, 0, 1};
    CFVector4 direction{0, -1, 0, 1}; // target - position while shown
    std::int32_t target = -1;
    std::uint32_t colour = 0; // alpha in the top byte, then red, green, blue
    float angle = 0, range = 0, intensity = 0;
};

struct HRRingEffect {
    std::uint8_t on = 0;
    CFVector4 position{0, 0, 0, 1};
    float size = 0;
    float value = 0;
};

// A light a script moves: it follows light-effect trajectory `index` while
// a script holds it, shown as a lens flare (mode 1) or as the glow of its
// own omni light (mode 0, the script entity's subtype 1); hidden otherwise.
class CRenderObjScriptableLight : public CRenderObjOmniLight {
public:
    explicit CRenderObjScriptableLight(int index);
    ~CRenderObjScriptableLight() override;
    CRenderObjScriptableLight(const CRenderObjScriptableLight&) = delete;
    CRenderObjScriptableLight& operator=(const CRenderObjScriptableLight&) = delete;

    // Mode 0 makes the owned omni light, once.
    void SetMode(std::int32_t m);
    void Update() override;
    void Render() override;

    std::int32_t mode = 1;
    std::int32_t index;                  // its light-effect trajectory, 0-3
    CRenderObjOmniLight* omni = nullptr; // owned; made by the first mode 0
    float depthOffset = 0;               // pushes the flare's glow back
};

class CHRLightEffectsGroup : public CRenderObjGroup {
public:
    static constexpr int kGel = 4, kCone = 12, kSpot = 16, kRings = 4, kCutsceneItems = 12;
    static constexpr int kScriptable = 4;

    HRGelLight gel[kGel];
    HRConeLight cone[kCone];
    HRSpotLight spot[kSpot];
    HRRingEffect ring[kRings];
    std::uint8_t cutscene[kCutsceneItems] = {}; // the cut-scene flag each item was told
    CRenderObjScriptableLight* scriptable[kScriptable] = {}; // children; null when not made

    ~CHRLightEffectsGroup() override;

    // Tells the 12 cut-scene items the flag.
    void SetCutscene(std::uint8_t flag);

    // Each frame: visible only outside live play; then the visible cone
    // lights follow their sweep, the visible gel lights spin, the shown
    // spots aim at their targets and the children (the scriptable lights)
    // update.
    void Update() override;
    // The shown gel, spot and cone lights on the ice (lightdraw.h), then
    // the children.
    void Render() override;

    // The match's group (null before the model load makes it).
    static CHRLightEffectsGroup* Get();
    // The group with its four scriptable lights as children (a light that
    // cannot be made is left out).
    static CHRLightEffectsGroup* Create();
    static void Destroy();
};

// Aims a spot at its target: the actor's place, or the puck's for a negative
// handle; the direction stays when the target is not there.
void LIGHT_Aim(HRSpotLight& light);
