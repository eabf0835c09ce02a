// The arena's reactions to the match: the bench and penalty-box doors, the
// goal lamps, the glass ripples and break request, the nets' impacts and the
// ice wear. The render start-up sets them up; each is recorded for replays
// through its provider and played back from it. Times are render-clock units
// (the simulation timer: 9900 a second, 330 a tick, following replay time).
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

constexpr int RENDER_LAMPS = 4;
constexpr int RENDER_DOORS = 6;
constexpr int RENDER_NETS = 2;

struct ArenaEffectState {
    std::int32_t options[3] = {};
    std::int32_t lampState = 0; // 0 off, 1 one goal's lamp, 2 all
    std::int32_t lampIndex = 0;
    std::int32_t lampSwitchOn = 0;
    std::uint8_t lampOn[RENDER_LAMPS] = {};
    std::int32_t lampStart[RENDER_LAMPS] = {};
    std::int32_t glassHits = 0;       // glass hit notices this match
    const void* glassEvent = nullptr; // the last one's event record
    float glassValue = 0;
    std::int32_t glassTime = 0;
    float iceWear = 0; // 0 at a period's start, 1 at its end
};

struct DoorSlot;

// One door's swing; the slot in the render interface shows it.
struct DoorState {
    std::uint8_t moving = 0;
    float closed = 0; // radians
    float open = 0;
    std::int32_t index = 0;
    float current = 0;
    float target = 0;
    float speed = 0; // radians a clock unit, signed
    std::int32_t last = 0;
    DoorSlot* slot = nullptr;
};

struct NetImpact {
    std::uint8_t active = 0;
    CFVector4 hit{0, 0, 0, 1};
    CFVector4 velocity{0, 0, 0, 1};
    std::int32_t strength = 0;
};

// Sets up every effect and registers the replay providers ("Goal Lamps",
// "Ice", "Doors", "Soft Nets", "Glass", "GlassBreak" in this order); installs
// the scene's glass and door answers to the simulation.
void RENDER_InitArenaEffects(std::int32_t option1, std::int32_t option2, std::int32_t option3);
// Its steps, in that order: the lamps off, the ice colours, the doors closed
// on their slots, the nets still, the ripples and the break request cleared.
void RENDER_InitGoalLamps();
void RENDER_InitIce();
void RENDER_InitDoors();
void RENDER_InitSoftNets();
void RENDER_InitGlass();
// The last of the glass's step: no break, the render clock the shatter
// plays on, the "GlassBreak" provider.
void RENDER_InitGlassBreak();
// Removes the answers and forgets the providers.
void RENDER_ShutdownArenaEffects();
const ArenaEffectState& RENDER_ArenaEffects();

// The boards' nearest door to a point (-1 when none is near); 0 without
// the arena's boards.
int RENDER_NearestDoor(float x, float y, float z);
// Whether a point lies on a breakable pane of the arena's glass (false
// without arena components). Reads loaded geometry only: the answer is the
// same in every run.
bool RENDER_GlassPaneTest(const CFVector3& point);
void RENDER_LampOn(int lamp);
void RENDER_LampsOff();
// A glass event for the glass effects, with the simulation time.
void RENDER_GlassHitNotice(const void* event, float value);

void DOOR_Init(DoorState& door, int index, float closed, float open);
void DOOR_Open(DoorState& door, int duration);
void DOOR_Close(DoorState& door, int duration);
// Advances the swing to now; true while the door stands open.
bool DOOR_Update(DoorState& door, std::int32_t now);
// Null outside 0..5.
DoorState* RENDER_GetDoor(int door);

struct GlassBreakRequest;
// The break request the glass draws from.
const GlassBreakRequest& RENDER_GetGlassBreak();
// The break request is cleared (a restart).
void RENDER_ClearGlassBreak();
void GLASS_AddRipple(const CFVector3& point, float force, std::int32_t time);
void GLASS_UpdateRipples(std::int32_t now);
// The active slots' offsets as a frame drawn at that time shows them (a time
// before a slot's start shows it at rest); which slots stay active is left
// to GLASS_UpdateRipples.
void GLASS_ShowRipples(std::int32_t shown);
// A damped oscillation's value at t into out; false once it has died (or
// before it starts, out untouched).
bool GLASS_Oscillate(float amplitude, float frequency, float damping, std::int32_t t, float* out);

// Net 0 or 1; a net that still has an impact keeps it.
void NET_AddImpact(int net, const CFVector3& hit, const CFVector3& velocity, std::int32_t strength);
void RENDER_ResetNets();
// Null outside 0..1 or without arena components.
const NetImpact* RENDER_GetNetImpact(int net);

void ICE_SetWear(float wear);
// The crowd camera flashes' rate (the goal reaction passes 0.09, then
// 0.04); 0 ends the burst. Nothing without the render interface.
void RENDER_SetCrowdFlashRate(float rate);

// The render clock's time now (0 before the render system has one).
std::int32_t RENDER_Now();
// The render clock as a drawn frame stands: where the game timer's display
// clock is, between the last two ticks (at most one tick behind the render
// clock) or ahead of them when frames come late (at most four ticks); the
// render clock itself under any other clock. What swings faster than a tick
// (the glass ripples) is then not always caught at the same phase.
std::int32_t RENDER_DisplayNow();
