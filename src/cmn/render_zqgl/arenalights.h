// The arena's light layers that do not need the loaded arena: the seven
// light-set colours models bind to (set 0 the house light, which scales the
// sets that ask for it), the sweep-light table the twelve cone lights move
// by, the four goal-lamp lights and the effects group's per-frame update.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

class CHRLightEffectsGroup;

struct ArenaLightSet {
    float colour[4];
    float scaled[4];
    std::uint8_t scale;
};

namespace ArenaLightSets {
constexpr int kSets = 7;
void Init();
void Update();
void Set(int index, const float colour[4], bool enable);
// Copies the "Render/Light/ArenaLight" rows into the sets.
void ApplySwitches();
const ArenaLightSet& Get(int index); // index clamped to 0..6
float GoalLightScale();
} // namespace ArenaLightSets

// The "Render/Light" values the glass tint and the ice layers read, and the
// glass tint the light manager leaves each frame.
struct RenderLightValues {
    std::int32_t glassEnvMapScale = 61; // 0..255: the glass tint's share of the house light
    std::uint8_t lowIce[4] = {238, 238, 238, 0}; // red, green, blue, alpha
    std::uint8_t highIce[4] = {238, 238, 238, 0};
    float reflectScale = 1.0f;
    float reflectFade = 0.0f;
    std::uint32_t glassTint = 0xFFFFFFFF; // ARGB
};
namespace RenderLight {
// Copies the "Render/Light" rows into the values (defaults without them).
void ApplySwitches();
const RenderLightValues& Get();
// The house light's scaled colour x 255, scaled by "Glass EnvMapScale" / 255.
void UpdateGlassTint();
} // namespace RenderLight

// One row per cone light, 17 floats: position, base angles, amplitudes,
// colour (alpha, red, green, blue), cone angle, range, intensity, reach,
// frequencies.
struct SweepLightRow {
    float x, y, z;
    float a0, b0;
    float ampA, ampB;
    float alpha, red, green, blue;
    float cone, range, intensity;
    float reach;
    float fa, fb;
};
static_assert(sizeof(SweepLightRow) == 68);
constexpr int SWEEP_LIGHTS = 12;
extern const SweepLightRow g_SweepLights[SWEEP_LIGHTS];

// The swept direction of cone light i at the sweep time s (render clock
// minus the cut-scene start, times 0.00125); (0, 0, 0, 1) outside 0..11.
CFVector4 SWEEP_Aim(int i, float s);

// What a character near a lit goal lamp takes from it.
struct LampLight {
    bool present = false;
    CFVector3 direction{1, 0, 0}; // unit, from the point to the lamp
    std::uint8_t colour[4] = {};  // blue, green, red, alpha
};

struct GoalLampLight {
    CFVector4 position{0, 0, 0, 1};
    std::uint8_t colour[4] = {}; // blue, green, red, alpha
    bool visible = false;
};

// The goal-lamp part of the light manager: four lights behind the nets,
// red at x = -90, green at x = +90.
class CHRGoalLampLights {
public:
    static constexpr int kLamps = 4;
    static constexpr float kReach = 3250.0f;
    CHRGoalLampLights();
    // Light i shows exactly when lamp i is lit.
    void SetLit(int i, bool lit);
    bool AnyLampLit() const;
    bool FindLampLight(const CFVector3& point, LampLight* out) const;
    GoalLampLight lamp[kLamps];
};

// The effects group's frame: visible only outside live play; visible cone
// lights follow the sweep, visible gel lights spin by frameTime.
// Returns whether the group is visible.
bool LIGHTFX_Update(CHRLightEffectsGroup* group, bool livePlay, float sweepTime, float frameTime);
