/*
 * Applies animation and gameplay events to the render actors, or hands them to the installed scene
 * when they concern lamps, doors, glass or the lens. The handler finds the actor, exchanges paired
 * event types if its figure is mirrored, and then acts on the type. The scene pointer, effects
 * switch and global-time switch are shared by the whole file. The scene pointer falls back to a
 * default that does nothing, so it can be called without a null test.
 */
#include "cmn/render_zqgl/actors/actorevents.h"

#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/anim/anim_part.h"
#include "lib/anim/player_part.h"

namespace {

IRenderActorScene s_default;
IRenderActorScene* s_scene = &s_default;
std::uint8_t s_effects = 1;
int s_globalTime = 0;

// Whether the actor's animated figure plays its animation mirrored.
bool mirrored(int actor) {
    // Without animation parts, or without a figure for this actor, the answer is false and the
    // event types stay as sent.
    CPlayerAnimPartArray* parts = PLAYERANIM_GetParts();
    CAnimPart* part = parts ? parts->GetItem(actor) : nullptr;
    return part && part->GetProperty(2) != 0;
}

// The pairs exchange both ways, so applying this twice gives the original type; all other types
// pass through.
int swapSides(int type) {
    switch (type) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 5:
        return 6;
    case 6:
        return 5;
    case 15:
        return 16;
    case 16:
        return 15;
    case 18:
        return 19;
    case 19:
        return 18;
    case 20:
        return 21;
    case 21:
        return 20;
    default:
        return type;
    }
}

// The value is a slot number plus one: 1 to 38 mean slots 0 to 37, 0 empties the hand and 39
// leaves it alone. SetHeldProp refuses slot 2, so value 3 changes nothing.
void heldEvent(CRenderActor& a, int hand, std::int32_t value) {
    if (value == 39)
        return;
    if (value == 0)
        a.DropHeldProp(hand);
    else
        a.SetHeldProp(hand, value - 1);
}

} // namespace

void RENDER_SetActorScene(IRenderActorScene* scene) {
    s_scene = scene ? scene : &s_default;
}

IRenderActorScene& RENDER_ActorScene() {
    return *s_scene;
}

void RENDER_SetEffectsEnabled(std::uint8_t flag) {
    s_effects = flag;
}

std::uint8_t RENDER_GetEffectsEnabled() {
    return s_effects;
}

int RENDER_GetGlobalTimeSwitch() {
    return s_globalTime;
}

void RENDER_SetGlobalTimeSwitch(int on) {
    s_globalTime = on != 0;
}

float RENDER_FadeForValue(std::int32_t value) {
    static constexpr float kFade[] = {1.0f, 0.8f, 0.6f, 0.35f, 0.175f};
    return value >= 0 && value < 5 ? kFade[value] : 0.0f;
}

void RENDER_ActorEventHandler(std::int32_t actor, void* context, std::int32_t type,
                              std::int32_t value) {
    CRenderActorList* list = RENDER_GetActorList();
    CRenderActor* a = list ? list->Get(actor) : nullptr;
    if (!a)
        return;
    if (mirrored(actor))
        type = swapSides(type);
    if (type < 0 || type > 26)
        return;
    switch (type) {
    case 0:
        // Type 0 puts the actor in a fixed starting state. Setting attach mode 1 also frees the
        // head slot if mode 2 held it, and both hands are emptied.
        a->SetDrawFlags(0, 0);
        a->SetDrawFlags(1, 0);
        a->fade = 0;
        a->flags |= 2;
        a->SetAttachMode(1);
        a->DropHeldProp(0);
        a->DropHeldProp(1);
        break;
    case 1:
        a->SetDrawFlags(0, value);
        break;
    case 2:
        a->SetDrawFlags(1, value);
        break;
    case 5:
    case 6:
        // The value is widened to 64 bits before the multiplication so it cannot overflow. A value
        // of 1000 gives 45000 / 1500 = 30, and 0 gives 10.
        if (s_effects)
            s_scene->NotifyLamp(actor, 1, int((std::int64_t(value) * 30 + 15000) / 1500));
        break;
    case 7:
        a->flags = std::uint8_t((a->flags & ~2u) | (value != 0 ? 2u : 0u));
        break;
    case 8:
        a->SetAttachMode(value);
        break;
    case 9:
        s_scene->SetDoorAt(context, 1, value);
        break;
    case 10:
        s_scene->SetDoorAt(context, 0, value);
        break;
    case 11:
        // The reverse of type 7: here zero sets the bit and any other value clears it.
        a->flags = std::uint8_t((a->flags & ~2u) | (value == 0 ? 2u : 0u));
        break;
    case 18:
        heldEvent(*a, 0, value);
        break;
    case 19:
        heldEvent(*a, 1, value);
        break;
    case 22:
        a->fade = RENDER_FadeForValue(value);
        break;
    case 23:
        s_scene->GlassHitNotice(context, float(value));
        break;
    case 24:
        RENDER_SetGlobalTimeSwitch(1);
        break;
    case 25:
        RENDER_SetGlobalTimeSwitch(0);
        break;
    case 26:
        s_scene->SetLensFocusActor(actor);
        break;
    // Types in range without a case, such as 15, 16, 20 and 21, end here with no effect.
    default:
        break;
    }
}

void RENDER_LampEventHandler(std::int32_t actor, void*, std::int32_t code, std::int32_t time) {
    CRenderActorList* list = RENDER_GetActorList();
    const CRenderActor* a = list ? list->Get(actor) : nullptr;
    if (!a || !s_effects)
        return;
    const bool kindOne = (a->kindWord & 0xF) == 1;
    // The code 0xdeadbeef sends the notice for any actor found; 84 and 88 do so unless the low
    // four bits of kindWord are 1. The scaling equals that of types 5 and 6: time 1000 gives 1500
    // * 30 / 1500 = 30.
    if (code == std::int32_t(0xdeadbeef) || (!kindOne && (code == 88 || code == 84)))
        s_scene->NotifyLamp(actor, 1, int((std::int64_t(time) + 500) * 30 / 1500));
}
