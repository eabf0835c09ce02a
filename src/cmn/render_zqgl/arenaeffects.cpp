#include "cmn/render_zqgl/arenaeffects.h"

#include "cmn/ai/team/bench.h"
#include "cmn/render_zqgl/arenaparts.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "lib/platform/threads/timesource.h"

namespace {

ArenaEffectState s_effects;

std::int32_t simTime() {
    const CHRSystemState* s = CHRSystemState::Get();
    return s && s->clock ? s->clock->GetRaw() : 0;
}

// The doors as the scene has them: the nearest to a point, and the swing
// into the render interface's door slots.
class SceneDoors final : public IArenaDoors {
public:
    int FindDoorAt(const CFVector3& p) override { return RENDER_NearestDoor(p.x, p.y, p.z); }
    void SetDoor(int door, int open, int) override {
        if (CHRInterface* hr = CHRInterface::Get())
            if (DoorState* d = hr->GetDoorState(door))
                d->open = open != 0;
    }
};
SceneDoors s_doors;

} // namespace

void RENDER_InitArenaEffects(std::int32_t option1, std::int32_t option2, std::int32_t option3) {
    s_effects = ArenaEffectState();
    s_effects.options[0] = option1;
    s_effects.options[1] = option2;
    s_effects.options[2] = option3;
    DOOR_SetArena(&s_doors);
}

void RENDER_ShutdownArenaEffects() {
    DOOR_SetArena(nullptr);
    s_effects = ArenaEffectState();
}

const ArenaEffectState& RENDER_ArenaEffects() {
    return s_effects;
}

int RENDER_NearestDoor(float x, float y, float z) {
    ArenaComponents* set = ArenaComponents::Get();
    auto* boards = set ? dynamic_cast<BoardComponent*>(set->component[1]) : nullptr;
    return boards ? boards->NearestDoor(CFVector3{x, y, z}) : 0;
}

void RENDER_LampOn(int lamp) {
    if (lamp < 0 || lamp >= RENDER_LAMPS)
        return;
    RENDER_LampsOff();
    s_effects.lampOn[lamp] = 1;
    s_effects.lampStart[lamp] = simTime();
}

void RENDER_LampsOff() {
    for (std::uint8_t& on : s_effects.lampOn)
        on = 0;
}

void RENDER_GlassHitNotice(const void* event, float value) {
    ++s_effects.glassHits;
    s_effects.glassEvent = event;
    s_effects.glassValue = value;
    s_effects.glassTime = simTime();
}
