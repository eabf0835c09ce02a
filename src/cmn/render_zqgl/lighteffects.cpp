/*
 * Owns the single light-effects group and its scriptable lights, and refreshes them before they
 * are drawn. The group's Update asks LIGHTFX_Update whether anything shows, aims the shown spot
 * lights and then runs the base group's Update. A scriptable light copies its place, colour and
 * range from its trajectory record, then draws as a lens flare or through an omni light it owns.
 * Objects come from the render allocator through make and must be released with unmake.
 */
#include "cmn/render_zqgl/lighteffects.h"

#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/framerender.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/lightdraw.h"
#include "cmn/render_zqgl/rensys.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/platform/threads/timesource.h"

#include <new>

namespace {

CHRLightEffectsGroup* s_group = nullptr;

constexpr float kPi = 3.14159265f;
const CFVector4 kRestPlace{-90, 520, -4850, 1};
const CFVector4 kDown{0, -1, 0, 1};

std::uint8_t byteOf(float v) {
    // The clamp comes first because the conversion then cuts off the fraction: 0.5 becomes 127,
    // and only 1 or more becomes 255.
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    return static_cast<std::uint8_t>(v * 255.0f);
}

template <class T> T* make(const char* tag, auto&&... args) {
    void* block = CRender::GetAllocator()->Alloc(tag, sizeof(T), 0);
    // Returns null when the allocation fails, so callers check before use.
    return block ? ::new (block) T(args...) : nullptr;
}

// Accepts null and clears the caller's pointer, so a second call does nothing.
template <class T> void unmake(T*& p) {
    if (p) {
        p->~T();
        CRender::GetAllocator()->Free(p);
    }
    p = nullptr;
}

} // namespace

CRenderObjScriptableLight::CRenderObjScriptableLight(int i) : index(i) {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    LIGHT_Init(this, kRestPlace, kDown, white, 600, 1, kPi, 128);
}

CRenderObjScriptableLight::~CRenderObjScriptableLight() {
    unmake(omni);
}

void CRenderObjScriptableLight::SetMode(std::int32_t m) {
    mode = m;
    // The omni light is built at the first switch to mode 0 and then kept through later mode
    // changes until the destructor.
    if (m != 0 || omni)
        return;
    omni = make<CRenderObjOmniLight>("CRenderObjOmniLight");
    const std::uint8_t colour[4] = {255, 255, 255, 128};
    // LIGHT_Init ignores a null light, which covers a failed allocation.
    LIGHT_Init(omni, kRestPlace, kDown, colour, 600, 1, kPi, 128);
}

void CRenderObjScriptableLight::Update() {
    CLightEffectTrajectory* record = RENDER_GetLightEffectTraj(index);
    if (!record || !record->active || !record->controller) {
        visible = false;
        return;
    }
    visible = true;
    // The controller must run before the record is read, since the transform is taken from the
    // record's output.
    record->controller->Update();
    const CFMatrix4& m = record->output;
    position = {m.m[3][0], m.m[3][1], m.m[3][2], 1};
    // It shines the way its look-at points: the transform's negative z.
    direction = {-m.m[2][0], -m.m[2][1], -m.m[2][2], 1};
    const CFVector4& c = record->channel.Value();
    // The channel holds red, green, blue, alpha in x to w, while the light stores blue first: (1,
    // 0.5, 0, 1) becomes 0, 127, 255, 255.
    colour[0] = byteOf(c.z);
    colour[1] = byteOf(c.y);
    colour[2] = byteOf(c.x);
    colour[3] = byteOf(c.w);
    range = record->scalar[0].key[0];
    angle = record->scalar[2].key[0];
    intensity = 1.0f;
    // The sense is inverted: a nonzero record mode selects the glow, zero the lens flare.
    SetMode(record->mode ? 0 : 1);
    // The glow of mode 0 shines where the script puts the light.
    if (omni) {
        omni->position = position;
        omni->direction = direction;
        // Only the three colour bytes are copied, so the glow keeps the alpha of 128 given in
        // SetMode.
        for (int k = 0; k < 3; ++k)
            omni->colour[k] = colour[k];
        omni->range = range;
    }
}

void CRenderObjScriptableLight::Render() {
    if (mode == 1)
        LIGHT_LensFlare(*this, depthOffset);
    else if (omni)
        omni->Render();
}

void LIGHT_Aim(HRSpotLight& light) {
    CFVector4 target;
    // A target of zero or more names an actor, a negative one the puck. If its transform is
    // missing, the light keeps its last direction.
    if (light.target >= 0) {
        const CFMatrix4* m = CHRInterface::GetActorTransform(light.target);
        if (!m)
            return;
        target = {m->m[3][0], m->m[3][1], m->m[3][2], 1};
    } else {
        const CTrajectory* puck = RENDER_GetPuckTraj();
        if (!puck)
            return;
        target = puck->p;
    }
    // Left unnormalised on purpose of use: the group's Render adds it to the position to find the
    // lit point.
    light.direction = {target.x - light.position.x, target.y - light.position.y,
                       target.z - light.position.z, 1};
}

CHRLightEffectsGroup::~CHRLightEffectsGroup() {
    for (CRenderObjScriptableLight*& light : scriptable) {
        // The light leaves the group before its memory is freed, so the base class is not left
        // with a dangling child.
        if (light)
            Remove(light);
        unmake(light);
    }
}

void CHRLightEffectsGroup::SetCutscene(std::uint8_t flag) {
    for (std::uint8_t& item : cutscene)
        item = flag;
}

void CHRLightEffectsGroup::Update() {
    const CHRInterface* hr = CHRInterface::Get();
    const std::int32_t now = hr && hr->renderClock ? hr->renderClock->GetRaw() : 0;
    const CHRSystemState* state = CHRSystemState::Get();
    const std::int32_t start = state ? state->cutsceneStart : 0;
    // The time passed on is the raw clock since the cutscene start times 0.00125, so 800 raw units
    // count as 1.
    visible =
        LIGHTFX_Update(this, hr && hr->livePlay, float(now - start) * 0.00125f, RENDER_FrameTime());
    if (!visible)
        return;
    for (HRSpotLight& s : spot)
        if (s.shown)
            LIGHT_Aim(s);
    CRenderObjGroup::Update();
}

CHRLightEffectsGroup* CHRLightEffectsGroup::Get() {
    return s_group;
}

CHRLightEffectsGroup* CHRLightEffectsGroup::Create() {
    // Repeated calls return the existing group.
    if (s_group)
        return s_group;
    s_group = make<CHRLightEffectsGroup>("CHRLightEffectsGroup");
    if (!s_group)
        return nullptr;
    for (int i = 0; i < kScriptable; ++i) {
        CRenderObjScriptableLight* light =
            make<CRenderObjScriptableLight>("CRenderObjScriptableLight", i);
        // A light that cannot be allocated is skipped; the others are still created and the
        // destructor passes over empty slots.
        if (!light)
            continue;
        s_group->scriptable[i] = light;
        s_group->Append(light);
    }
    return s_group;
}

void CHRLightEffectsGroup::Destroy() {
    // Clears s_group too, so Get returns null afterwards and Create can build a new group.
    unmake(s_group);
}
