/*
 * Turns tuning values into the irradiance that lights the players and into the shadows they cast
 * on the ice. PLAYERLIGHT_Setup writes one tuning item at a time into the shared sources, builds
 * the rigs from them and loads the finished sets into the renderer's global slots. The rig object
 * registers itself in sRigs, so it must exist before Setup for anything to be loaded. Shadow
 * settings are shared too: a ShadowObject turns them into strengths, an order and projection
 * matrices in Update, and Render draws from those results against a draw count common to all
 * shadow objects.
 */
#include "cmn/render_zqgl/playerlight.h"

#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/irradsets.h"
#include "cmn/render_zqgl/tuning.h"
#include "lib/cmn/render_zqgl/render.h"

#include <algorithm>
#include <cmath>

namespace {

// The three sources' coefficients (x, y, z per vector; the fourth is 0).
constexpr float kLower[30] = {
    1.782539f,  1.746491f,  1.785598f,  -0.05466f,  -0.075688f, -0.090994f, 0.05466f,   0.075688f,
    0.090994f,  -0.023135f, -0.054626f, -0.074611f, 0.006619f,  0.04555f,   0.020836f,  0.018723f,
    0.022279f,  0.023144f,  -0.004848f, 0.001439f,  -0.003261f, -0.0246f,   -0.084556f, -0.042964f,
    -1.788962f, -1.799741f, -1.845271f, -0.030923f, -0.036958f, 0.008223f};
constexpr float kMiddle[30] = {2.19051f, 2.362315f, 3.123165f, 0,        0,         0,
                               0,        0,         0,         8e-05f,   -8.6e-05f, -0.000114f,
                               0,        0,         0,         1e-06f,   1e-06f,    1e-06f,
                               0,        1e-06f,    1e-06f,    1e-06f,   -1e-06f,   -1e-06f,
                               1e-06f,   -1e-06f,   -1e-06f,   8.5e-05f, 9.2e-05f,  0.000122f};
constexpr float kUpper[30] = {
    1.272988f, 1.375131f,  1.026457f,  -0.520137f, -0.553544f, -0.42993f,  0.520137f,  0.553544f,
    0.42993f,  -0.428617f, -0.466673f, -0.368746f, -0.002319f, 0.002498f,  -0.010364f, 0.000369f,
    0.015688f, 0.019425f,  -0.026003f, -0.024961f, -0.009767f, -0.003175f, 0.000165f,  -0.007718f,
    1.807415f, 1.946349f,  1.458423f,  -0.013885f, -0.010194f, -0.000541f};

struct SourceTable {
    IrradianceSource s[kSources];
    SourceTable() {
        const float* data[kSources] = {kLower, kMiddle, kUpper};
        for (int i = 0; i < kSources; ++i) {
            s[i].set.Set(data[i]);
            s[i].intensity = 1;
            s[i].red = s[i].green = s[i].blue = 1;
        }
    }
};
SourceTable sSources;

PlayerLightRigs* sRigs = nullptr;
float sFinalScale = 1;
float sFinalTint[4] = {0, 1, 1, 1}; // alpha is never written

ShadowSettings sShadow;
int sShadowDraws = 0;

// Rounds before clamping: 0.5 gives 127.5 and so 128, while a tint of 2.0 gives 510 and is held at
// 255.
std::uint8_t toByte(float v) {
    const float scaled = std::round(v * 255.0f);
    return std::uint8_t(std::clamp(scaled, 0.0f, 255.0f));
}

// Each x 255 truncated toward zero (the shadow colour), clamped.
std::uint8_t truncByte(float v) {
    return std::uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

// A name that is not found reads as 0, which for a scale or tint switches that contribution off;
// integer entries are converted, so callers work in floats throughout.
float entry(int item, const char* name) {
    const TuningEntry* e = TUNING_FindEntry(item, name);
    if (e == nullptr)
        return 0;
    return e->isFloat ? e->floatValue : float(e->intValue);
}

// The sources, the rig intensity and colour from one irradiance item.
void takeSources(int item, float* s, float colour[4]) {
    static const char* const kNames[kSources][4] = {
        {"Lower Scale", "Lower Tint Red", "Lower Tint Green", "Lower Tint Blue"},
        {"Middle Scale", "Middle Tint Red", "Middle Tint Green", "Middle Tint Blue"},
        {"Upper Scale", "Upper Tint Red", "Upper Tint Green", "Upper Tint Blue"}};
    for (int i = 0; i < kSources; ++i) {
        // The sources are shared by all rigs, so each call replaces the previous item's values;
        // rigs wanted from one item must be built before the next is taken.
        IrradianceSource& src = sSources.s[i];
        src.intensity = entry(item, kNames[i][0]);
        src.red = entry(item, kNames[i][1]);
        src.green = entry(item, kNames[i][2]);
        src.blue = entry(item, kNames[i][3]);
    }
    *s = entry(item, "Total Scale");
    colour[0] = 0;
    colour[1] = entry(item, "Total Tint Red");
    colour[2] = entry(item, "Total Tint Green");
    colour[3] = entry(item, "Total Tint Blue");
}

// Rig made from the sources, or its set 3 from a stored set when the item
// asks for one.
void makeRig(int rig, int item, float s, const float colour[4]) {
    // Both branches tint exactly once: Tint multiplies set 3 in place, so it needs freshly loaded
    // or freshly built values. The stored-set branch leaves sets 0 to 2 as they were.
    if (entry(item, "Use Brisel Irradiance") != 0) {
        const int index = int(entry(item, "Brisel Irrad Index"));
        IRRADIANCE_LoadSet(index, &sRigs->sets[rig][3].c[0][0]);
        sRigs->Tint(rig, s, colour);
    } else {
        sRigs->Build(rig, s, colour);
    }
}

// Converts the offsets from feet to units, 48 to the foot, so a height of 20 becomes 960. One
// light hangs over the origin, two sit on either side of it across x, four form a rectangle;
// another count leaves the lights where they were.
void placeShadowLights() {
    const float a = sShadow.across * kUnitsPerFoot, b = sShadow.height * kUnitsPerFoot,
                c = sShadow.along * kUnitsPerFoot;
    CFVector4* l = sShadow.lights;
    switch (sShadow.count) {
    case 1:
        l[0] = {0, b, 0, 1};
        break;
    case 2:
        l[0] = {a, b, 0, 1};
        l[1] = {-a, b, 0, 1};
        break;
    case 4:
        l[0] = {a, b, c, 1};
        l[1] = {-a, b, c, 1};
        l[2] = {-a, b, -c, 1};
        l[3] = {a, b, -c, 1};
        break;
    default:
        break;
    }
}

} // namespace

// --- rigs and accumulators ---------------------------------------------------

void CHRLightRig::ApplyToModel(CRenderObjFastModel* object) const {
    if (object == nullptr)
        return;
    for (int i = 0; i < std::min<int>(count, kLights); ++i)
        object->SetLight(i, CFVector3(position[i].x, position[i].y, position[i].z), colour[i]);
    object->SetColour(0, ambient);
}

// Storing a light does not raise count, which ApplyToModel and AddRig go by, so the caller sets it
// separately.
void CHRLightRig::SetLight(int i, const CFVector4& p, std::uint32_t c) {
    if (i < 0 || i >= kLights)
        return;
    position[i] = p;
    colour[i] = c;
}

void CHRLightRig::GetLight(int i, CFVector4* p, std::uint32_t* c) const {
    if (i < 0 || i >= kLights)
        return;
    if (p != nullptr)
        *p = position[i];
    if (c != nullptr)
        *c = colour[i];
}

CHRLightRig CHRLightRig::Default() {
    // Colour bytes as they lie in memory: blue, green, red, alpha.
    CHRLightRig rig;
    rig.count = 3;
    rig.SetLight(0, {-0.772f, 0.6358f, 0, 1}, 0xFE9A9191u);
    rig.SetLight(1, {0.6977f, 0, -0.7163f, 1}, 0xFE686868u);
    rig.SetLight(2, {0, 0, 0, 1}, 0xFE000000u);
    rig.ambient = 0xFFA5A5A5u;
    return rig;
}

void CHRIrradianceAccumulator::AddRig(const CHRLightRig& rig) {
    for (int i = 0; i < std::min<int>(rig.count, CHRLightRig::kLights); ++i) {
        const std::uint32_t c = rig.colour[i];
        const float b0 = float(c & 0xFF) / 255.0f, b1 = float((c >> 8) & 0xFF) / 255.0f,
                    b2 = float((c >> 16) & 0xFF) / 255.0f;
        const CFVector4& p = rig.position[i];
        ZQGL::SH_AddDirectionalLight(&set, b0, b1, b2, 0, 1.0f, p.x, p.y, p.z);
    }
}

void CHRIrradianceAccumulator::CopyTo(ZQGL::IrradianceSet* const* targets, int count) const {
    for (int i = 0; i < count; ++i)
        if (targets[i] != nullptr)
            *targets[i] = set;
}

void CHR_ApplyStatePreset(CRenderObjFastModel* object, int preset) {
    if (object == nullptr)
        return;
    object->ResetRenderStates();
    switch (preset) {
    case kPresetCutOut64:
    case kPresetCutOut1:
        object->SetRenderState(7, preset == kPresetCutOut64 ? 64 : 1);
        object->SetRenderState(6, 1);
        object->SetRenderState(2, 1);
        break;
    case kPresetNoDepthTest:
        object->SetRenderState(1, 0);
        break;
    case kPresetOverlay:
        object->SetRenderState(1, 0);
        object->SetRenderState(2, 1);
        object->SetRenderState(7, 1);
        object->SetRenderState(6, 1);
        break;
    default:
        break;
    }
}

IrradianceSource& PLAYERLIGHT_GetSource(int which) {
    return sSources.s[std::clamp(which, 0, kSources - 1)];
}

// Builds white rigs from the sources as they stand and only then registers itself, so
// PLAYERLIGHT_GetRigs cannot hand out unfilled sets. A later instance replaces an earlier one in
// sRigs.
PlayerLightRigs::PlayerLightRigs() {
    const float white[4] = {1, 1, 1, 1};
    for (int rig = 0; rig < kRigs; ++rig)
        Build(rig, 1.0f, white);
    sRigs = this;
}

PlayerLightRigs::~PlayerLightRigs() {
    if (sRigs == this)
        sRigs = nullptr;
}

void PlayerLightRigs::Build(int rig, float s, const float colour[4]) {
    if (rig < 0 || rig >= kRigs)
        return;
    ZQGL::IrradianceSet* r = sets[rig];
    for (int i = 0; i < kSources; ++i) {
        const IrradianceSource& src = sSources.s[i];
        const float scale[4] = {src.red * src.intensity, src.green * src.intensity,
                                src.blue * src.intensity, src.intensity};
        for (int k = 0; k < 10; ++k)
            for (int ch = 0; ch < 4; ++ch)
                r[i].c[k][ch] = src.set.c[k][ch] * scale[ch];
    }
    ZQGL::SH_Clear(&r[3]);
    // Set 3 is clear at first, gathers sets 0 to 2 and is then doubled by adding itself, so after
    // the quarter below it holds half their sum. With neutral sources the first red coefficient is
    // (1.782539 + 2.19051 + 1.272988) x 2 / 4, about 2.623, before the tint.
    for (int i = 0; i < 4; ++i) {
        const ZQGL::IrradianceSet add = r[i]; // set 3 adds itself too
        ZQGL::SH_AddScaled(&r[3], &add, 1, ~0u);
    }
    ZQGL::SH_Scale(&r[3], 0.25f, ~0u);
    Tint(rig, s, colour);
}

void PlayerLightRigs::Tint(int rig, float s, const float colour[4]) {
    if (rig < 0 || rig >= kRigs)
        return;
    // Colour comes as alpha, red, green, blue but the components are stored red, green, blue,
    // alpha, so alpha moves to the end: {0, 1, 2, 1} with s 0.5 gives {0.5, 1, 0.5, 0}. Repeated
    // calls compound.
    const float m[4] = {colour[1] * s, colour[2] * s, colour[3] * s, colour[0] * s};
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            sets[rig][3].c[k][ch] *= m[ch];
}

PlayerLightRigs* PLAYERLIGHT_GetRigs() {
    return sRigs;
}

std::uint32_t PLAYERLIGHT_PackTint(const float tint[4]) {
    return std::uint32_t(toByte(tint[0])) << 24 | std::uint32_t(toByte(tint[1])) << 16 |
           std::uint32_t(toByte(tint[2])) << 8 | toByte(tint[3]);
}

void PLAYERLIGHT_Setup() {
    float s = 0, colour[4] = {};
    // Bodies and reflections are made from this item before the face item overwrites the shared
    // sources.
    takeSources(TUNING_IRRADIANCE_MAIN, &s, colour);
    if (sRigs != nullptr) {
        makeRig(kIrradianceBodies, TUNING_IRRADIANCE_MAIN, s, colour);
        makeRig(kIrradianceReflections, TUNING_IRRADIANCE_MAIN,
                s * entry(TUNING_IRRADIANCE, "Reflection Scale"), colour);
    }
    takeSources(TUNING_IRRADIANCE_FACE, &s, colour);
    if (sRigs != nullptr)
        makeRig(kIrradianceFaces, TUNING_IRRADIANCE_FACE, s, colour);
    sFinalScale = entry(TUNING_IRRADIANCE, "Final Scale");
    sFinalTint[1] = entry(TUNING_IRRADIANCE, "Final Tint Red");
    sFinalTint[2] = entry(TUNING_IRRADIANCE, "Final Tint Green");
    sFinalTint[3] = entry(TUNING_IRRADIANCE, "Final Tint Blue");
    if (sRigs == nullptr)
        return;
    const std::uint32_t tint = PLAYERLIGHT_PackTint(sFinalTint);
    // Rig 2 lights the mirrored players: its lighting is turned upside down.
    const float r0[3] = {1, 0, 0}, r1[3] = {0, -1, 0}, r2[3] = {0, 0, 1};
    for (int rig = 0; rig < PlayerLightRigs::kRigs; ++rig) {
        // Works on a copy so the final scale stays out of the stored rig; PLAYERLIGHT_GetRig
        // applies the same scale itself when it reads set 3.
        ZQGL::IrradianceSet copy = sRigs->sets[rig][3];
        ZQGL::SH_Scale(&copy, sFinalScale, tint);
        for (auto& v : copy.c)
            v[3] = 0;
        if (rig == kIrradianceReflections)
            ZQGL::SH_Rotate(&copy, r0, r1, r2);
        CRender::SetIrradiance(rig, &copy.c[0][0]);
    }
}

void PLAYERLIGHT_GetRig(int rig, CHRIrradianceAccumulator* target) {
    if (target == nullptr || sRigs == nullptr)
        return;
    const ZQGL::IrradianceSet& from = sRigs->sets[rig >= 0 && rig <= 2 ? rig : 0][3];
    const std::uint32_t tint = PLAYERLIGHT_PackTint(sFinalTint);
    // Goes through the packed bytes as Setup does, so both see the same rounding and a tint above
    // 1 counts as 1.
    const float scale[3] = {sFinalScale * float((tint >> 16) & 0xFF) / 255.0f,
                            sFinalScale * float((tint >> 8) & 0xFF) / 255.0f,
                            sFinalScale * float(tint & 0xFF) / 255.0f};
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 3; ++ch)
            target->set.c[k][ch] = from.c[k][ch] * scale[ch];
}

// --- shadows -----------------------------------------------------------------

ShadowSettings& SHADOW_GetSettings() {
    // Hands out the live settings: changing an offset or the count through this reference does not
    // move the lights until they are placed again.
    return sShadow;
}

void SHADOW_ResetSettings() {
    sShadow = ShadowSettings{};
}

void SHADOW_SetLightCount(int n) {
    sShadow.count = n;
    placeShadowLights();
}

void SHADOW_LoadSettings() {
    const int count = int(entry(TUNING_SHADOWS, "Number of Shadows"));
    // There is no layout for three lights, so 3 becomes 4.
    sShadow.count = count == 3 ? 4 : count;
    sShadow.range = int(entry(TUNING_SHADOWS, "Cutoff Distance"));
    sShadow.strength = entry(TUNING_SHADOWS, "Intensity");
    sShadow.red = entry(TUNING_SHADOWS, "Shad Col Red");
    sShadow.green = entry(TUNING_SHADOWS, "Shad Col Green");
    sShadow.blue = entry(TUNING_SHADOWS, "Shad Col Blue");
    sShadow.separatePass = entry(TUNING_SHADOWS, "PC Shadow Cache") > 0 ? 1 : 0;
    sShadow.across = entry(TUNING_SHADOWS, "Width Light Offset");
    sShadow.height = entry(TUNING_SHADOWS, "Height Light Offset");
    sShadow.along = entry(TUNING_SHADOWS, "Length Light Offset");
    placeShadowLights();
}

int SHADOW_GetDrawCount() {
    return sShadowDraws;
}

void SHADOW_ResetDrawCount() {
    // The count runs across all shadow objects; without this reset no more shadows would be drawn
    // once it reached 60.
    sShadowDraws = 0;
}

CFMatrix4 SHADOW_FlatteningMatrix() {
    // Points are row vectors: (10, 50, 20) becomes (10, 0.1, 20), so the height is replaced while
    // x and z stay.
    return CFMatrix4(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, kShadowFlattenOffset, 0, 1);
}

ShadowObject::ShadowObject(CRenderFastModel* model, CSkeleton* skeleton, int poseIndex)
    : RenderSkin(model, skeleton, poseIndex) {
    for (CFMatrix4& m : matrices)
        m = SHADOW_FlatteningMatrix();
    // Blended over the ice, each pixel once where the stencil marks it.
    SetShadowStates();
}

void ShadowObject::Update() {
    CFVector4 p{0, 0, 0, 1};
    if (frontEnd == 0)
        if (const CFMatrix4* t = CHRInterface::GetActorTransform(instance))
            p = {t->m[3][0], t->m[3][1], t->m[3][2], 1};
    UpdateFromPosition(p);
    RenderSkin::Update();
}

// Strength falls with the square of distance over range: strength 0.5 and range 160 feet (7680
// units) give 0.5 x (1 - 0.25) = 0.375 for a light 3840 units away. At or beyond the range it is
// 0.
void ShadowObject::UpdateFromPosition(const CFVector4& position) {
    const int n = std::clamp<int>(sShadow.count, 0, 4);
    const float range = float(sShadow.range) * kUnitsPerFoot;
    CFVector4 v[4];
    float distance[4];
    for (int i = 0; i < 4; ++i) {
        strengths[i] = 0;
        order[i] = i;
        distance[i] = 480000.0f;
    }
    for (int i = 0; i < n; ++i) {
        const CFVector4& l = sShadow.lights[i];
        v[i] = {l.x - position.x, l.y - position.y, l.z - position.z, l.w};
        distance[i] = std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
        const float f = range > 0 ? std::min(distance[i], range) / range : 1.0f;
        strengths[i] = sShadow.strength * (1 - f * f);
    }
    // Nearest first, so that the frame's limit drops the weakest shadows.
    float left[4] = {distance[0], distance[1], distance[2], distance[3]};
    // Picks the nearest remaining light each time and marks it used with a huge distance: 300,
    // 100, 200, 400 gives the order 1, 2, 0, 3. On a tie the lower index goes first.
    for (int k = 0; k < n; ++k) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (left[i] < left[best])
                best = i;
        order[k] = best;
        left[best] = 480000.0f;
    }
    for (int i = 0; i < n; ++i) {
        matrices[i] = SHADOW_FlatteningMatrix();
        if (strengths[i] <= kShadowThreshold)
            continue;
        // Also keeps the divisions below from a zero distance or a zero height.
        if (v[i].y <= 0 || distance[i] <= 0) {
            strengths[i] = 0; // a light at or below the player casts nothing here
            continue;
        }
        const float x = v[i].x / distance[i], y = v[i].y / distance[i], z = v[i].z / distance[i];
        const float k = 1 / y;
        // Slides each point along the light's ray: x moves by -(height - 0.1) times the light's x
        // over its y. For a light at (480, 960, 0) from the player that ratio is 0.5, so a point
        // 50.1 high lands 25 units towards negative x, and one at 0.1 stays put.
        matrices[i].m[1][0] = -(k * x);
        matrices[i].m[1][2] = -(k * z);
        matrices[i].m[3][0] = kShadowFlattenOffset * k * x;
        matrices[i].m[3][2] = kShadowFlattenOffset * k * z;
    }
}

void ShadowObject::Render() {
    CRender::PushColour(2, 0);
    // One pose update serves all the passes below, which call the fast-model Render directly
    // instead of the skin's.
    UpdatePose();
    const CFMatrix4 own = transform;
    const int n = std::clamp<int>(sShadow.count, 0, 4);
    for (int k = 0; k < n && sShadowDraws < kShadowDrawsPerFrame; ++k) {
        const int i = order[k];
        if (strengths[i] <= kShadowThreshold)
            continue;
        // The strength travels as alpha, so 0.375 becomes 95.
        const std::uint32_t colour = std::uint32_t(truncByte(strengths[i])) << 24 |
                                     std::uint32_t(truncByte(sShadow.red)) << 16 |
                                     std::uint32_t(truncByte(sShadow.green)) << 8 |
                                     truncByte(sShadow.blue);
        CRender::SetColour(2, colour);
        // Normally the projection replaces the object's own transform; with the front-end flag it
        // is combined with it.
        transform = frontEnd != 0 ? matrices[i].Multiply(own) : matrices[i];
        CRenderObjFastModel::Render();
        ++sShadowDraws;
    }
    // The next frame must start from the object's own transform, not from the last shadow's
    // matrix.
    transform = own;
    CRender::PopColour(2);
}

void SHADOW_UpdateFromPosition(ShadowObject* object, const CFVector4& position) {
    if (object != nullptr)
        object->UpdateFromPosition(position);
}
