// The light-effects group's lights as the render interface and the
// cut-scene switch address them: 4 gel, 12 cone and 16 spot lights, the
// four cut-scene rings and the cut-scene items. The model load hangs the
// group into the ice-above group; the lights' drawing comes with the light
// drawing, and these are the records it draws from.
#pragma once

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

struct HRSpotLight {
    std::uint8_t shown = 0;
    CFVector4 position{0, 0, 0, 1};
    std::uint32_t colour = 0; // alpha in the top byte, then red, green, blue
    float angle = 0, range = 0, intensity = 0;
};

struct HRRingEffect {
    std::uint8_t on = 0;
    CFVector4 position{0, 0, 0, 1};
    float size = 0;
    float value = 0;
};

class CHRLightEffectsGroup : public CRenderObjGroup {
public:
    static constexpr int kGel = 4, kCone = 12, kSpot = 16, kRings = 4, kCutsceneItems = 12;

    HRGelLight gel[kGel];
    HRConeLight cone[kCone];
    HRSpotLight spot[kSpot];
    HRRingEffect ring[kRings];
    std::uint8_t cutscene[kCutsceneItems] = {}; // the cut-scene flag each item was told

    // Tells the 12 cut-scene items the flag.
    void SetCutscene(std::uint8_t flag);

    // Each frame: visible only outside live play; then the visible cone
    // lights follow their sweep and the visible gel lights spin.
    void Update() override;
    // The shown gel, spot and cone lights on the ice (lightdraw.h), then
    // the children.
    void Render() override;

    // The match's group (null before the model load makes it).
    static CHRLightEffectsGroup* Get();
    static CHRLightEffectsGroup* Create();
    static void Destroy();
};
