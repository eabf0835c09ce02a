/*
 * Works out the arena's light values: the colour sets, the aim of the sweeping lights, the light a
 * goal lamp throws on a point, and the ice and glass values. Set 0 is the master: sets with their
 * scale flag on are multiplied by its colour, and its scaled colour also feeds the glass tint.
 * Tuning values enter through the two ApplySwitches methods, which overwrite the stored state; the
 * Get methods hand out references to it. The sweep is a pure function of time, while gel lights
 * add up their angle frame by frame.
 */
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/glass.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/platform/math/euler.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

ArenaLightSet s_sets[ArenaLightSets::kSets];
float s_goalLightScale = 1.0f;
RenderLightValues s_light;

// Multiplies channel by channel with set 0: a 0.66 channel under a master of 0.5 comes out as
// 0.33. Sets without the flag keep their own colour.
void Scale(int i) {
    ArenaLightSet& set = s_sets[i];
    for (int c = 0; c < 4; ++c)
        set.scaled[c] = set.scale ? set.colour[c] * s_sets[0].colour[c] : set.colour[c];
}

constexpr float kCornerA = 0.2745f, kCornerB = 0.254f;
constexpr float kCentreA = 0.92f, kCentreB = 0.51f;
// The values are positional, so their order has to match the fields of SweepLightRow. Each macro
// fixes what its group of lights shares and leaves position, rest angles and sweep speeds to the
// row.
#define HOCKEY_CORNER(x, z, a0, b0, fa, fb)                                                        \
    { x, 2425, z, a0, b0, kCornerA, kCornerB, 1, 0.537f, 0.6862f, 1, 0.157f, 2000, 1, 3144, fa, fb }
#define HOCKEY_CENTRE_A(x, z, a0, b0, fa, fb)                                                      \
    { x, 3670, z, a0, b0, kCentreA, kCentreB, 1, 0.19f, 0.49f, 1, 0.185f, 400, 1, 3500, fa, fb }
#define HOCKEY_CENTRE_B(x, z, a0, b0, fa, fb)                                                      \
    { x, 3670, z, a0, b0, kCentreA, kCentreB, 1, 0, 0.451f, 0.811f, 0.185f, 400, 1, 3500, fa, fb }

} // namespace

// Tuning data: where the sweeping lights hang and how they move.
const SweepLightRow g_SweepLights[SWEEP_LIGHTS] = {
    HOCKEY_CORNER(5117.65f, 2333.33f, 1.058f, 1.2f, 0.00392157f, 0.0823529f),
    HOCKEY_CORNER(5117.65f, -2333.33f, -1.058f, -1.2f, 0.0764706f, 0.072549f),
    HOCKEY_CORNER(-5117.65f, 2333.33f, -1.058f, 1.2f, 0.0529412f, 0.0901961f),
    HOCKEY_CORNER(-5117.65f, -2333.33f, 1.058f, -1.2f, 0.064706f, 0.098039f),
    HOCKEY_CENTRE_A(500, 1600, 0.4f, -0.7f, 0.05f, 0.09f),
    HOCKEY_CENTRE_B(1600, 500, 1.2f, -0.7f, 0.04f, 0.1f),
    HOCKEY_CENTRE_A(1600, -500, -1.2f, 0.7f, 0.06f, 0.08f),
    HOCKEY_CENTRE_B(500, -1600, -0.4f, 0.7f, 0.07f, 0.09f),
    HOCKEY_CENTRE_A(-500, -1600, 0.4f, 0.7f, 0.04f, 0.1f),
    HOCKEY_CENTRE_B(-1600, -500, 1.2f, 0.7f, 0.05f, 0.06f),
    HOCKEY_CENTRE_A(-1600, 500, -1.2f, -0.7f, 0.07f, 0.08f),
    HOCKEY_CENTRE_B(-500, 1600, -0.4f, -0.7f, 0.065f, 0.082353f),
};
#undef HOCKEY_CORNER
#undef HOCKEY_CENTRE_A
#undef HOCKEY_CENTRE_B

void ArenaLightSets::Init() {
    struct Initial {
        float r, g, b, a;
        std::uint8_t scale;
    };
    static const Initial initial[kSets] = {
        {1, 1, 1, 1, 0},
        {0.55f, 0.55f, 0.55f, 1, 0},
        {0.66f, 0.66f, 0.66f, 1, 1},
        {0.55f, 0.55f, 0.55f, 1, 1},
        {0.55f, 0.55f, 0.55f, 1, 1},
        {0.55f, 0.55f, 0.55f, 1, 1},
        {1, 1, 0.55f, 0.25f, 1},
    };
    for (int i = 0; i < kSets; ++i) {
        const Initial& v = initial[i];
        // The scaled colour starts equal to the plain one; for set 0 this is final, as Update
        // passes it over.
        s_sets[i] = ArenaLightSet{{v.r, v.g, v.b, v.a}, {v.r, v.g, v.b, v.a}, v.scale};
    }
    Update();
}

void ArenaLightSets::Update() {
    // Starts at 1 because set 0 is the factor itself; scaling it would multiply it by its own
    // colour.
    for (int i = 1; i < kSets; ++i)
        Scale(i);
}

void ArenaLightSets::Set(int index, const float colour[4], bool enable) {
    if (index < 0 || index >= kSets)
        return;
    ArenaLightSet& set = s_sets[index];
    for (int c = 0; c < 4; ++c)
        set.colour[c] = colour[c];
    set.scale = enable ? 1 : 0;
    if (!enable) {
        for (int c = 0; c < 4; ++c)
            set.scaled[c] = colour[c];
    } else if (index == 0) {
        // The master is taken unscaled, and the sets that depend on it are then worked out again.
        for (int c = 0; c < 4; ++c)
            set.scaled[c] = colour[c];
        Update();
    } else {
        Scale(index);
    }
}

void ArenaLightSets::ApplySwitches() {
    for (int i = 0; i < kSets; ++i)
        for (int c = 0; c < 4; ++c)
            s_sets[i].colour[c] = TUNING_GetFloat(TUNING_ARENA_LIGHT, 4 * i + c);
    for (int c = 0; c < 4; ++c)
        s_sets[0].scaled[c] = s_sets[0].colour[c];
    s_goalLightScale = TUNING_GetFloat(TUNING_ARENA_LIGHT, 4 * kSets);
    Update();
    GLASS_SetLightingColour(s_sets[0].colour);
}

const ArenaLightSet& ArenaLightSets::Get(int index) {
    // Clamps rather than fails: a negative index gives set 0, one too large gives the last set.
    return s_sets[index < 0 ? 0 : index >= kSets ? kSets - 1 : index];
}

float ArenaLightSets::GoalLightScale() {
    return s_goalLightScale;
}

CFVector4 SWEEP_Aim(int i, float s) {
    if (i < 0 || i >= SWEEP_LIGHTS)
        return CFVector4{0, 0, 0, 1};
    const SweepLightRow& row = g_SweepLights[i];
    // Each angle swings as a sine around its rest value. The two speeds differ within a row, so
    // the beam wanders instead of running back and forth on one line.
    const CEulerAngles angles{row.a0 + row.ampA * MATH_sin(s * row.fa),
                              row.b0 + row.ampB * MATH_sin(s * row.fb), 0.0f, 0};
    CFMatrix4 m;
    angles.ToMatrix(m);
    // (0, -r, 0, 1) through the rotation (row vectors).
    return CFVector4{-row.reach * m.m[1][0], -row.reach * m.m[1][1], -row.reach * m.m[1][2], 1};
}

CHRGoalLampLights::CHRGoalLampLights() {
    const float xs[kLamps] = {-90, -90, 90, 90};
    const float zs[kLamps] = {-4850, 4850, -4850, 4850};
    for (int i = 0; i < kLamps; ++i) {
        lamp[i].position = CFVector4{xs[i], 520, zs[i], 1};
        // The lamps on the negative x side are red, the others green. Red sits in byte 2 and green
        // in byte 1, so the byte order is blue, green, red, alpha.
        const bool red = xs[i] < 0;
        lamp[i].colour[0] = 0;
        lamp[i].colour[1] = red ? 0 : 255;
        lamp[i].colour[2] = red ? 255 : 0;
        lamp[i].colour[3] = 255;
    }
}

void CHRGoalLampLights::SetLit(int i, bool lit) {
    if (i >= 0 && i < kLamps)
        lamp[i].visible = lit;
}

bool CHRGoalLampLights::AnyLampLit() const {
    for (const GoalLampLight& l : lamp)
        if (l.visible)
            return true;
    return false;
}

bool CHRGoalLampLights::FindLampLight(const CFVector3& point, LampLight* out) const {
    // Takes the first lit lamp in reach in array order, which need not be the nearest.
    for (const GoalLampLight& l : lamp) {
        if (!l.visible)
            continue;
        const float dx = l.position.x - point.x, dy = l.position.y - point.y,
                    dz = l.position.z - point.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 >= kReach * kReach)
            continue;
        const float d = std::sqrt(d2);
        // Fades linearly to nothing at kReach: halfway out a 255 channel becomes 127. Alpha is not
        // faded.
        const float f = 1.0f - d * (1.0f / kReach);
        for (int c = 0; c < 3; ++c)
            out->colour[c] = static_cast<std::uint8_t>(static_cast<float>(l.colour[c]) * f);
        out->colour[3] = l.colour[3];
        // Points from the surface towards the lamp. A point exactly at the lamp has no direction,
        // so a fixed one avoids dividing by zero.
        out->direction = d > 0.0f ? CFVector3{dx / d, dy / d, dz / d} : CFVector3{1, 0, 0};
        out->present = true;
        return true;
    }
    // Only the flag is written here; colour and direction keep their old contents, so callers must
    // check it first.
    out->present = false;
    return false;
}

bool LIGHTFX_Update(CHRLightEffectsGroup* group, bool livePlay, float sweepTime, float frameTime) {
    // During live play nothing moves; the cones then catch up at once, since their aim depends on
    // the time alone, while the gels go on from their last angle.
    if (!group || livePlay)
        return false;
    for (int i = 0; i < CHRLightEffectsGroup::kCone; ++i)
        if (group->cone[i].shown)
            group->cone[i].direction = SWEEP_Aim(i, sweepTime);
    for (HRGelLight& gel : group->gel)
        if (gel.shown)
            gel.angle += gel.spin * frameTime;
    return true;
}

void RenderLight::ApplySwitches() {
    const CTuningItem* item = TUNING_GetItem(TUNING_LIGHT);
    // Built aside from the type's defaults, so an entry that is absent falls back to a default and
    // not to the previous setting. Only the tint is carried over, until it is recomputed below.
    RenderLightValues v;
    v.glassTint = s_light.glassTint;
    if (item) {
        auto integer = [](const char* name, int fallback) {
            const TuningEntry* e = TUNING_FindEntry(TUNING_LIGHT, name);
            // An entry of the wrong kind counts as absent, both here and in the float version.
            return e && !e->isFloat ? e->intValue : fallback;
        };
        auto real = [](const char* name, float fallback) {
            const TuningEntry* e = TUNING_FindEntry(TUNING_LIGHT, name);
            return e && e->isFloat ? e->floatValue : fallback;
        };
        auto byte = [&](const char* name, std::uint8_t fallback) {
            const int value = integer(name, fallback);
            return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        };
        v.glassEnvMapScale = std::clamp(integer("Glass EnvMapScale", 61), 0, 255);
        static const char* const kChannels[4] = {"Red", "Green", "Blue", "Alpha"};
        char name[32];
        for (int c = 0; c < 4; ++c) {
            std::snprintf(name, sizeof name, "LowIce %s", kChannels[c]);
            v.lowIce[c] = byte(name, v.lowIce[c]);
            std::snprintf(name, sizeof name, "HighIce %s", kChannels[c]);
            v.highIce[c] = byte(name, v.highIce[c]);
        }
        v.reflectScale = real("Reflect Scale", 1.0f);
        v.reflectFade = real("Reflect Fade", 0.0f);
    }
    // Has to be stored before the tint is updated, because UpdateGlassTint reads the new
    // glassEnvMapScale from s_light.
    s_light = v;
    UpdateGlassTint();
}

const RenderLightValues& RenderLight::Get() {
    return s_light;
}

void RenderLight::UpdateGlassTint() {
    // Uses the master's colour as it is now. The ArenaLightSets methods do not call this, so it
    // must run again after set 0 changes for the tint to follow.
    const float* house = s_sets[0].scaled;
    std::uint32_t tint = 0;
    for (int c = 0; c < 4; ++c) {
        // The clamp keeps each channel within its eight bits, so a bright one cannot spill into
        // its neighbour.
        const float v = std::clamp(house[c], 0.0f, 1.0f) * 255.0f;
        // ARGB: red, green and blue from the top, alpha in the high byte.
        const int shift = c == 3 ? 24 : 16 - 8 * c;
        tint |= std::uint32_t(v) << shift;
    }
    // The scale is passed as a share of 255: the fallback of 61 gives about 0.24.
    CRender::ScaleColourBytes(tint, float(s_light.glassEnvMapScale) / 255.0f);
    s_light.glassTint = tint;
}
