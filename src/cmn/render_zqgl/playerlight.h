// Character lighting and shadows. Players are lit by irradiance sets rather
// than by the scene's lights: three fixed sources (lower, middle, upper) are
// scaled by the irradiance tuning into three rigs (bodies, faces, the ice
// reflections) whose combined sets fill the global irradiance slots 0-2.
// Their planar shadows fall on the ice from up to four overhead lights set
// from the shadow tuning; at most 60 shadows are drawn a frame, nearest first.
#pragma once

#include "lib/cmn/render_zqgl/render_fast_model.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"
#include "lib/zqgl/irradiance.h"

#include <cstdint>

// Global irradiance slots the player models bind through "gpIrradiance".
enum PlayerIrradianceSlot : int {
    kIrradianceBodies = 0,
    kIrradianceFaces = 1,
    kIrradianceReflections = 2,
};

// A small light rig for a fast-model object: up to three lights (position or
// direction with w, colour 0xAARRGGBB) and an ambient colour.
class CHRLightRig {
public:
    static constexpr int kLights = 3;

    virtual ~CHRLightRig() = default;
    // Each light into the object's light i, then the ambient into colour 0.
    virtual void ApplyToModel(CRenderObjFastModel* object) const;
    // Lights outside 0..2 are ignored (outputs untouched).
    void SetLight(int i, const CFVector4& position, std::uint32_t colour);
    void GetLight(int i, CFVector4* position, std::uint32_t* colour) const;
    // The front-end preview's rig.
    static CHRLightRig Default();

    std::int32_t count = 0;
    CFVector4 position[kLights] = {};
    std::uint32_t colour[kLights] = {};
    std::uint32_t ambient = 0;
};

// One irradiance set and the operations the rigs and the light manager use.
class CHRIrradianceAccumulator {
public:
    void Clear() { ZQGL::SH_Clear(&set); }
    void Scale(float intensity, std::uint32_t argb) { ZQGL::SH_Scale(&set, intensity, argb); }
    void Add(const CHRIrradianceAccumulator& other) {
        ZQGL::SH_AddScaled(&set, &other.set, 1, ~0u);
    }
    // Every light of the rig as a directional light, colour bytes 0-2 / 255.
    void AddRig(const CHRLightRig& rig);
    void CopyTo(ZQGL::IrradianceSet* const* targets, int count) const;

    ZQGL::IrradianceSet set{};
};

// Render-state presets of character parts; each resets the states first.
enum CharacterStatePreset : int {
    kPresetCutOut64,
    kPresetCutOut1,
    kPresetNoDepthTest,
    kPresetOverlay,
};
void CHR_ApplyStatePreset(CRenderObjFastModel* object, int preset);

// A fixed coefficient set with the intensity and tint the tuning writes.
struct IrradianceSource {
    ZQGL::IrradianceSet set;
    float intensity;
    float red, green, blue;
};
enum IrradianceSourceId : int { kSourceLower, kSourceMiddle, kSourceUpper, kSources };
// The three static sources (tests may read them; the tuning writes them).
IrradianceSource& PLAYERLIGHT_GetSource(int which);

// Three rigs of four sets: sets 0-2 the scaled sources, set 3 the combined
// set. One exists at a time; it is reachable through PLAYERLIGHT_GetRigs.
class PlayerLightRigs {
public:
    static constexpr int kRigs = 3;
    static constexpr int kSets = 4;

    PlayerLightRigs();
    ~PlayerLightRigs();
    PlayerLightRigs(const PlayerLightRigs&) = delete;
    PlayerLightRigs& operator=(const PlayerLightRigs&) = delete;

    // From the sources as they stand; s the intensity, colour (a, r, g, b).
    void Build(int rig, float s, const float colour[4]);
    // Set 3 times colour x s per component (x red, y green, z blue, w alpha).
    void Tint(int rig, float s, const float colour[4]);

    ZQGL::IrradianceSet sets[kRigs][kSets] = {};
};
PlayerLightRigs* PLAYERLIGHT_GetRigs();

// The irradiance tuning's apply operation: takes the values, rebuilds the
// rigs and loads the global slots when rigs exist; else only stores.
void PLAYERLIGHT_Setup();
// Set 3 of the rig (0 for an index above 2) into target, scaled by the final
// scale and the final tint packed as a byte colour; fourth components kept.
void PLAYERLIGHT_GetRig(int rig, CHRIrradianceAccumulator* target);
// The final tint (alpha, red, green, blue) packed as 0xAARRGGBB, each x 255
// rounded to the nearest and clamped to a byte (tints reach 2.0).
std::uint32_t PLAYERLIGHT_PackTint(const float tint[4]);

// --- shadows -------------------------------------------------------------

struct ShadowSettings {
    std::int32_t count = 4;
    std::int32_t range = 160; // feet
    float red = 0, green = 0, blue = 0;
    float strength = 0.5f;
    std::int32_t separatePass = 1;
    float across = 0, height = 0, along = 0; // light offsets in feet
    CFVector4 lights[4] = {};
};
constexpr float kShadowThreshold = 0.02f;
constexpr float kShadowFlattenOffset = 0.1f;
constexpr int kShadowDrawsPerFrame = 60;
constexpr float kUnitsPerFoot = 48.0f;

ShadowSettings& SHADOW_GetSettings();
// Back to the values before any tuning was applied (tests).
void SHADOW_ResetSettings();
// n (1, 2 or 4) and the lights placed again from the current offsets.
void SHADOW_SetLightCount(int n);
// The "Render/Shadows" item's apply operation.
void SHADOW_LoadSettings();
// Shadows drawn this frame; the character render system resets it.
int SHADOW_GetDrawCount();
void SHADOW_ResetDrawCount();
// The identity with row 1 zero and row 3 (0, 0.1, 0, 1).
CFMatrix4 SHADOW_FlatteningMatrix();

class CSkeleton;

// A skin drawn as flattened shadows on the ice, one per strong light.
class ShadowObject : public RenderSkin {
public:
    static constexpr int kTypeNumber = 1054;

    ShadowObject(CRenderFastModel* model, CSkeleton* skeleton, int poseIndex);

    // Strengths, order and matrices from the actor's position (the origin
    // with the front-end flag).
    void Update() override;
    void Render() override;
    int GetKind() override { return kTypeNumber; }
    // The update computation for a given position.
    void UpdateFromPosition(const CFVector4& position);

    CFMatrix4 matrices[4];
    float strengths[4] = {};
    std::int32_t order[4] = {0, 1, 2, 3};
    std::uint8_t frontEnd = 0;
};
void SHADOW_UpdateFromPosition(ShadowObject* object, const CFVector4& position);
