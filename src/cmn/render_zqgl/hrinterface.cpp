#include "cmn/render_zqgl/hrinterface.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/flowstate.h"
#include "cmn/render_zqgl/actors/playerslots.h"
#include "cmn/render_zqgl/arenalights.h"
#include "cmn/render_zqgl/crowdbulbs.h"
#include "cmn/render_zqgl/indicators.h"
#include "cmn/render_zqgl/lighteffects.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/replay/replay.h"
#include "lib/anim/player_part.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/memory/mem.h"

#include <new>

namespace {

CHRInterface* s_interface = nullptr;

int figureMode(int index) {
    const CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    if (parts == nullptr)
        return 1;
    const CPlayerAnimPart* part = parts->GetPlayer(index);
    return part != nullptr ? part->GetMode() : 0;
}

template <typename T, std::size_t N> T* light(T (&array)[N], int i) {
    return i >= 0 && i < int(N) ? &array[i] : nullptr;
}

} // namespace

void CHRInterface::Create() {
    if (s_interface)
        return;
    void* block = MEM_alloc("CHRInterface::operator new", sizeof(CHRInterface), 0x402);
    s_interface = block ? ::new (block) CHRInterface() : nullptr;
}

void CHRInterface::Destroy() {
    if (s_interface) {
        s_interface->~CHRInterface();
        MEM_delete(s_interface);
    }
    s_interface = nullptr;
}

CHRInterface* CHRInterface::Get() {
    return s_interface;
}

bool CHRInterface::IsOutsidePlay() {
    return GAMESTATE_IsOutsidePlay();
}

bool CHRInterface::IsReplayActive() {
    return CReplay::GetMode() != 1;
}

const CAIObject* CHRInterface::GetActorRecord(int handle) {
    return AIOBJ_Get(handle);
}

const CFMatrix4* CHRInterface::GetActorTransform(int handle) {
    const CAIObject* o = GetActorRecord(handle);
    const CAITrajectory* t = o ? o->trajectory : nullptr;
    return t ? t->WorldTransform() : nullptr;
}

int CHRInterface::GetPropVisibility(int i) {
    return i >= 0 ? figureMode(i + 47) : 0;
}

int CHRInterface::GetActorVisibility(int i) {
    return i >= 0 ? figureMode(i + 40) : 0;
}

CTrajectory* CHRInterface::GetNetTrajectory(int i) const {
    return RENDER_GetNetTraj(i);
}

CTrajectory* CHRInterface::GetLightTrajectory(int i) const {
    return RENDER_GetLightTraj(i);
}

CTrajectory* CHRInterface::GetLightEffectTrajectory(int i) const {
    return RENDER_GetLightEffectTraj(i);
}

bool CHRInterface::GetPlayerSlot(int i, std::int32_t* actor, std::int32_t* bone,
                                 const CFMatrix4** matrix) const {
    const RenderPlayerSlot* s = RENDER_GetPlayerSlot(i);
    if (!s || s->actor < 0)
        return false;
    if (actor)
        *actor = s->actor;
    if (bone)
        *bone = s->bone;
    if (matrix)
        *matrix = s->offset;
    return true;
}

bool CHRInterface::IsPlayerSlotUsed(int i) const {
    const RenderPlayerSlot* s = RENDER_GetPlayerSlot(i);
    if (!s)
        return false;
    const CTrajectoryController* c = s->trajectory ? s->trajectory->controller : nullptr;
    return s->actor >= 0 || (c && (c->active & 0xFF));
}

const CFMatrix4* CHRInterface::GetPlayerSlotTransform(int i) const {
    const CTrajectory* t = RENDER_GetPlayerTraj(i);
    return t ? &t->output : nullptr;
}

std::int32_t CHRInterface::GetWideScreenBarHeight() const {
    const CHRSystemState* s = CHRSystemState::Get();
    return s && s->fader ? static_cast<std::int32_t>(s->fader->current) : 0;
}

DoorSlot* CHRInterface::GetDoorSlot(int i) {
    return light(doors, i);
}

void CHRInterface::SetGelLightShown(int i, bool on) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRGelLight* l = light(g->gel, i))
            l->shown = on;
}

void CHRInterface::PlaceGelLight(int i, const CFVector4& position, float angle, float spin) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRGelLight* l = light(g->gel, i)) {
            l->position = position;
            l->range = 400.0f;
            l->angle = angle;
            l->spin = spin;
        }
}

bool CHRInterface::IsSpotLightShown(int i) const {
    CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get();
    const HRSpotLight* l = g ? light(g->spot, i) : nullptr;
    return l && l->shown;
}

void CHRInterface::SetSpotLightShown(int i, bool on) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRSpotLight* l = light(g->spot, i))
            l->shown = on;
}

void CHRInterface::PlaceSpotLight(int i, const CFVector4& position, int target,
                                  std::uint32_t colour, float angle, float range, float intensity) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRSpotLight* l = light(g->spot, i)) {
            l->shown = 1;
            l->position = position;
            l->target = target;
            LIGHT_Aim(*l);
            l->colour = colour;
            l->angle = angle;
            l->range = range;
            l->intensity = intensity;
        }
}

void CHRInterface::SetConeLightShown(int i, bool on) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRConeLight* l = light(g->cone, i))
            l->shown = on;
}

void CHRInterface::PlaceConeLight(int i, const CFVector4& direction, const CFVector4& position,
                                  const std::uint8_t colour[4], float angle, float range,
                                  float intensity) {
    if (CHRLightEffectsGroup* g = CHRLightEffectsGroup::Get())
        if (HRConeLight* l = light(g->cone, i)) {
            l->direction = direction;
            l->position = position;
            for (int c = 0; c < 4; ++c)
                l->colour[c] = colour[c];
            l->angle = angle;
            l->range = range;
            l->intensity = intensity;
        }
}

void CHRInterface::SetIndicatorLightOn(int i, int v) {
    if (CHRIndicator* e = light(CHRIndicators::Get().entries, i))
        e->enabled = v == 1;
}

void CHRInterface::SetIndicatorLight(int i, const IndicatorSource* source, int actor, int bars,
                                     int barMode, float bar1, float bar2) {
    if (CHRIndicator* e = light(CHRIndicators::Get().entries, i))
        e->Set(source, actor, bars, barMode, bar1, bar2);
}

void CHRInterface::SetCrowdFlashRate(float x) {
    CHRCrowdBulbs::SetFlashRate(x);
}

int CHRInterface::NotifyLamp(int id, int flag, int value) {
    if (!noticeHook)
        return 0;
    return noticeHook(LampNotice{id, static_cast<std::uint8_t>(flag), value});
}

CFVector4 CHRInterface::GetSweepLightAim(int i) const {
    const std::int32_t now = renderClock ? renderClock->GetRaw() : 0;
    const CHRSystemState* state = CHRSystemState::Get();
    const std::int32_t start = state ? state->cutsceneStart : 0;
    return SWEEP_Aim(i, static_cast<float>(now - start) * 0.00125f);
}
