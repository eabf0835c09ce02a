/*
 * Keeps the render-system state of a match, chiefly the trajectories of lights, fireworks, puck
 * and nets, with free functions to reach and change it. CHRSystemState::Create builds the single
 * object and Destroy frees it; the trajectory accessors check both the object and the index, so an
 * absent entry reads as null. Actor trajectories and text slots live outside that object, with
 * their own lifetimes. The cut-scene, ring, puck and indicator calls pass their changes on to the
 * interface, the light groups or the actor list.
 */
#include "cmn/render_zqgl/rensys.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/replay/replay.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/timesource.h"

#include <new>

namespace {

CHRSystemState* s_state = nullptr;
CTrajectory* s_actorTraj[RENDER_ACTOR_TRAJS] = {};
// Holds the callers' pointers without copying the text, so a string must stay alive while its slot
// refers to it.
const char* s_textSlot[8] = {};

// Trajectories come from their tagged heap; a failed block stays null.
template <typename T> T* newTrajectory() {
    // The allocation is called apart from the construction so that a null block can be tested
    // first; placement new on null would construct at an invalid address.
    void* block = CTrajectory::operator new(sizeof(T));
    return block ? ::new (block) T() : nullptr;
}

// Gives null for an index outside 0..n-1, which lets the accessors take unchecked indices.
template <typename T> T* at(T* const* array, int n, int i) {
    return i >= 0 && i < n ? array[i] : nullptr;
}

// The end-zone face-off spots of the cut-scene rings.
constexpr CFVector4 kRingSpots[4] = {
    {-1050, 0, -3300, 1}, {-1050, 0, 3300, 1}, {1050, 0, -3300, 1}, {1050, 0, 3300, 1}};

} // namespace

CHRSystemState::CHRSystemState() {
    for (auto*& t : lightEffect)
        t = newTrajectory<CLightEffectTrajectory>();
    for (auto*& t : firework)
        t = newTrajectory<CFireworkTrajectory>();
    // Each allocation may fail on its own, so a null group, light or mount is a valid state; a
    // mount gets its trajectory only when both exist.
    lights = new (std::nothrow) CLightGroup;
    if (lights)
        for (int i = 0; i < RENDER_LIGHTS; ++i) {
            lights->light[i] = newTrajectory<CLightTrajectory>();
            lights->mount[i] = new (std::nothrow) CLightMountController(i);
            if (lights->light[i] && lights->mount[i])
                lights->mount[i]->SetTrajectory(lights->light[i]);
        }
    void* block = MEM_alloc("WideScreen", sizeof(CWideScreenFader), 2);
    fader = block ? ::new (block) CWideScreenFader() : nullptr;
    // The bars follow the replay mode: nothing is recorded, only notified.
    if (fader)
        CReplay::Providers().AddProvider(nullptr, nullptr, RENDER_WideScreenNotify, "WideScreen");
}

CHRSystemState::~CHRSystemState() {
    for (auto*& t : lightEffect)
        delete t;
    for (auto*& t : firework)
        delete t;
    if (lights) {
        for (int i = 0; i < RENDER_LIGHTS; ++i) {
            // The controller first: it lets go of its trajectory.
            delete lights->mount[i];
            delete lights->light[i];
        }
        delete lights;
    }
    // The fader was placed in a MEM_alloc block, so it is destroyed by hand and the block returned
    // with MEM_delete; a plain delete would use the wrong heap.
    if (fader) {
        fader->~CWideScreenFader();
        MEM_delete(fader);
    }
}

CHRSystemState* CHRSystemState::Create() {
    // A second call returns the existing object. s_state is set only after the constructor has
    // finished, so the accessors still give null while it runs.
    if (!s_state)
        s_state = new (std::nothrow) CHRSystemState;
    return s_state;
}

void CHRSystemState::Destroy() {
    delete s_state;
    s_state = nullptr;
}

CHRSystemState* CHRSystemState::Get() {
    return s_state;
}

CTrajectory* RENDER_GetPuckTraj() {
    return s_state ? s_state->puck : nullptr;
}

CTrajectory* RENDER_GetNetTraj(int i) {
    return s_state ? at(s_state->net, 2, i) : nullptr;
}

CTrajectory* RENDER_GetActorTraj(int i) {
    return at(s_actorTraj, RENDER_ACTOR_TRAJS, i);
}

CLightTrajectory* RENDER_GetLightTraj(int i) {
    return s_state && s_state->lights ? at(s_state->lights->light, RENDER_LIGHTS, i) : nullptr;
}

CLightMountController* RENDER_GetLightMount(int i) {
    return s_state && s_state->lights ? at(s_state->lights->mount, RENDER_LIGHTS, i) : nullptr;
}

CLightEffectTrajectory* RENDER_GetLightEffectTraj(int i) {
    return s_state ? at(s_state->lightEffect, RENDER_LIGHT_EFFECTS, i) : nullptr;
}

CFireworkTrajectory* RENDER_GetFireworkTraj(int i) {
    return s_state ? at(s_state->firework, RENDER_FIREWORKS, i) : nullptr;
}

// The state only borrows puck and net trajectories: its destructor does not delete them. The
// argument comes back even when there was no state to store it in.
CTrajectory* RENDER_SetPuckTraj(CTrajectory* trajectory) {
    if (s_state)
        s_state->puck = trajectory;
    return trajectory;
}

int RENDER_SetNetTraj(CTrajectory* trajectory, int index) {
    if (s_state && (index == 0 || index == 1))
        s_state->net[index] = trajectory;
    return index;
}

// Writes the same row and mirror setting to every mount that exists; missing mounts are skipped.
void RENDER_SetLightMounts(int row, int mirror) {
    for (int i = 0; i < RENDER_LIGHTS; ++i)
        if (CLightMountController* m = RENDER_GetLightMount(i)) {
            m->row = row;
            m->mirror = mirror != 0;
        }
}

void RENDER_SetLightMountRow(int row) {
    RENDER_SetLightMounts(row, 0);
}

void RENDER_SetWideScreen(float target, float rate) {
    if (s_state && s_state->fader)
        s_state->fader->Start(target, rate);
}

float RENDER_GetWideScreenTarget() {
    return s_state && s_state->fader ? s_state->fader->target : 0.0f;
}

// Mode 5 brings the bars in and mode 1 takes them back to zero height; other modes leave the
// current target alone.
void RENDER_WideScreenNotify(int mode) {
    if (mode == 5)
        RENDER_SetWideScreen(WIDESCREEN_HEIGHT, WIDESCREEN_RATE);
    else if (mode == 1)
        RENDER_SetWideScreen(0, WIDESCREEN_RATE);
}

void RENDER_ClearIndicators() {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get()) {
        for (HRRingEffect& r : g->ring)
            r.on = 0;
        for (HRSpotLight& s : g->spot)
            s.shown = 0;
    }
}

void RENDER_ShowCutsceneRings() {
    // Ring i stands on spot i, so kRings must not exceed the four entries of kRingSpots.
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        for (int i = 0; i < CHRLightEffectsGroup::kRings; ++i) {
            HRRingEffect& r = g->ring[i];
            r.on = 1;
            r.position = kRingSpots[i];
            r.value = 0.75f;
        }
}

// Works on the CHRIndicators entries, a different set from the rings and spots that
// RENDER_ClearIndicators turns off.
void RENDER_HideAllIndicatorLights() {
    for (CHRIndicator& i : CHRIndicators::Get().entries)
        i.enabled = 0;
}

void RENDER_SetCutsceneMode(std::uint8_t flag) {
    // Repeating the current mode does nothing; otherwise a second "on" would restart cutsceneStart
    // in the middle of a scene.
    if (!s_state || flag == s_state->cutscene)
        return;
    s_state->cutscene = flag;
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        g->SetCutscene(flag);
    if (flag) {
        // Without a clock the earlier start time stays in place, but the rings are still shown.
        if (s_state->clock)
            s_state->cutsceneStart = s_state->clock->GetRaw();
        RENDER_ShowCutsceneRings();
    } else {
        // The rings are among the indicators it clears.
        RENDER_ClearIndicators();
    }
}

void RENDER_HidePuck() {
    if (CHRInterface* hr = CHRInterface::Get())
        hr->SetPuckShown(false);
}

void RENDER_ShowPuck() {
    if (CHRInterface* hr = CHRInterface::Get())
        hr->SetPuckShown(true);
}

bool RENDER_IsPuckShown() {
    const CHRInterface* hr = CHRInterface::Get();
    // With no interface the puck counts as shown, even after RENDER_HidePuck, which has nothing to
    // change then.
    return !hr || hr->IsPuckShown();
}

void RENDER_SetActorIndicator(int actor, const RenderIndicatorRecord& r) {
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* a = list ? list->Get(actor) : nullptr;
    if (!a)
        return;
    const bool named = r.light >= 0 && r.light < CHRIndicators::kCount;
    const std::uint32_t light = named ? std::uint32_t(r.light) : 12u;
    // Bits 4 to 7 of drawFlags carry the light's index, 12 when the record names none. With light
    // 3, 0x1F5 is cleared to 0x105 and becomes 0x135. Only bit 0 of flags follows the record.
    a->drawFlags = (a->drawFlags & ~0xF0u) | light << 4;
    a->flags = std::uint8_t((a->flags & ~1u) | (r.flag & 1u));
    CHRInterface* hr = CHRInterface::Get();
    // The actor's own bits are already set by now, also for an unnamed light; only the interface's
    // light needs a valid index.
    if (!hr || !named)
        return;
    hr->SetIndicatorLightOn(r.light, 1);
    hr->SetIndicatorLight(r.light, nullptr, actor, r.bars, r.barMode, r.bar1, r.bar2);
}

void RENDER_SetTextSlot(int index, const char* text) {
    if (index >= 0 && index < 8)
        s_textSlot[index] = text;
}

const char* RENDER_GetTextSlot(int index) {
    return index >= 0 && index < 8 ? s_textSlot[index] : nullptr;
}

// Fills only the empty entries, so a repeated call keeps existing trajectories and retries those
// that failed.
void RENDER_CreateActorTrajs() {
    for (CTrajectory*& t : s_actorTraj)
        if (!t)
            t = newTrajectory<CTrajectory>();
}

void RENDER_ReleaseActorTrajs() {
    for (CTrajectory*& t : s_actorTraj) {
        delete t;
        // Cleared so that RENDER_GetActorTraj gives null after release and a later create fills
        // the entry again.
        t = nullptr;
    }
}
