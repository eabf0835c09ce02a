// The light manager: animates the house, ambient and three directional
// lights from the render system's light trajectories, keeps the house colour
// in light set 0, shows the four goal-lamp lights while their lamps are lit
// and holds the arena's billboard flares. It sits first in the scene's
// initial group so that everything drawn after it sees this frame's lights.
#pragma once

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/billboards.h"
#include "cmn/render_zqgl/playerlight.h"
#include "lib/cmn/render_zqgl/render_scene.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CHRScene;
class CTexture;
class CTrajectory;

// A light in the scene's tree: the omni light is the base of the light
// kinds; it draws a glow where it shines (lightdraw.h).
class CRenderObjOmniLight : public CRenderObj {
public:
    void Render() override;
    CFVector4 position{0, 0, 0, 1};
    CFVector4 direction{0, -1, 0, 0};
    std::uint8_t colour[4] = {255, 255, 255, 255}; // blue, green, red, alpha
    CTexture* texture = nullptr;
    float range = 600.0f;
    float intensity = 1.0f;
    float angle = 3.14159265f;
    float size = 128.0f;
};

// The flares of the light component's "blb_%03d.pbb": one group, appended
// to the transparent group.
class CHRBillboardLights : public CRenderObjGroup {
public:
    static constexpr int kMaxFlares = 512;
    // Reads the records (at most kMaxFlares) in the switch colour; the
    // count read, 0 for a damaged or missing file.
    int Build(const void* data, std::uint32_t size, CTexture* texture);
    void SetColour(std::uint32_t colour);
    // Each flare as a sprite turned by its distance from the screen's
    // centre and sized by its distance from the camera.
    void Render() override;

    BillboardFlare flares[kMaxFlares];
    std::int32_t count = 0;
    CTexture* texture = nullptr; // "FLA2" of the light component
};

// What a character at a point is lit by: three (direction, colour) pairs,
// directions unit vectors from the point towards the light, and the ambient
// colour. Colours are bytes blue, green, red, alpha.
struct PlayerLights {
    CFVector3 direction[3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    std::uint8_t colour[3][4] = {};
    std::uint8_t ambient[4] = {};
};

class CHRLightManager : public CRenderObj {
public:
    static constexpr int kLamps = CHRGoalLampLights::kLamps;

    struct ColourLight {
        CFVector4 colour{1, 1, 1, 1}; // red, green, blue, alpha, 0..1
        CFVector4 defaultColour{1, 1, 1, 1};
        CTrajectory* trajectory = nullptr;
    };
    struct DirectionalLight : ColourLight {
        CFVector4 position{0, 0, 0, 1}; // its trajectory's place; the origin when none runs
    };

    // Not visible: its update runs every frame, it draws nothing itself.
    CHRLightManager();
    ~CHRLightManager() override;

    // Builds the player lighting rigs (filling the global irradiance
    // slots), attaches the light trajectories, makes the four goal-lamp lights and
    // the billboard flares and hangs them into the transparent group. False
    // when a light cannot be made (named in the report).
    bool SetupOmniLights(CHRScene* scene);
    // Takes the lamp lights and the flares out of the tree (scene teardown).
    void Unlink();
    void Update() override;

    bool AnyLampLit() const { return lampRecords.AnyLampLit(); }
    bool FindLampLight(const CFVector3& point, LampLight* out) const {
        return lampRecords.FindLampLight(point, out);
    }
    // The ambient and the first two directional lights, and as the third the
    // nearby lit goal lamp or else directional light 3. Without render
    // capability 8 the ambient gains a third of the first two lights.
    void GetPlayerLights(const CFVector3& point, PlayerLights* out) const;
    // The body and face irradiance for a character at the point: rigs 0 and
    // 1 of the player lighting, with a nearby lit goal lamp added as a grey
    // light from its direction (the length of its colour times the goal-light
    // scale). Either output may be null.
    void GetPlayerIrradiance(const CFVector3& point, CHRIrradianceAccumulator* body,
                             CHRIrradianceAccumulator* face) const;

    ColourLight ambient;
    ColourLight house;
    DirectionalLight directional[3];
    CHRBillboardLights* flares = nullptr;
    CRenderObjOmniLight* lamps[kLamps] = {};
    CHRGoalLampLights lampRecords;
    PlayerLightRigs rigs; // the global rigs while the manager lives

private:
    CRenderObjGroup* parent_ = nullptr; // the transparent group they hang in
};
