// The arena effects' state that the render start-up sets up: the arena
// options, the goal lamps, the doors' open flags and the last glass hit.
#pragma once

#include <cstdint>

constexpr int RENDER_LAMPS = 4;

struct ArenaEffectState {
    std::int32_t options[3] = {};
    std::uint8_t lampOn[RENDER_LAMPS] = {};
    std::int32_t lampStart[RENDER_LAMPS] = {};
    std::int32_t glassHits = 0;       // glass hit notices this match
    const void* glassEvent = nullptr; // the last one's event record
    float glassValue = 0;
    std::int32_t glassTime = 0;
};

// The effects' hooks with the prefs' three arena options: the scene
// answers the simulation's door questions from here on.
void RENDER_InitArenaEffects(std::int32_t option1, std::int32_t option2, std::int32_t option3);
// Releases the door and lamp hooks.
void RENDER_ShutdownArenaEffects();
const ArenaEffectState& RENDER_ArenaEffects();

// The boards' nearest door to a point (-1 when none is near); 0 without
// the arena's boards.
int RENDER_NearestDoor(float x, float y, float z);
void RENDER_LampOn(int lamp);
void RENDER_LampsOff();
// A glass event for the glass effects, with the simulation time.
void RENDER_GlassHitNotice(const void* event, float value);
