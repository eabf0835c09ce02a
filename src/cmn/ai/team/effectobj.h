// Effect objects: small free bodies a player's render actor asks for. They
// fall, bounce on the ice and off the boards and may fly out of the rink;
// they read the players and never write simulation state.
#pragma once

#include "lib/platform/math/matrix.h"
#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;

constexpr int EFFECTOBJ_SLOTS = 3;
constexpr float EFFECTOBJ_RADIUS = 16.0f;
constexpr float EFFECTOBJ_FLOOR = 16.0f;
constexpr float EFFECTOBJ_GRAVITY = 9.8f * 157.48f / (30.0f * 30.0f); // units per tick^2
constexpr float EFFECTOBJ_DAMPING = 0.995f;
constexpr float EFFECTOBJ_RESTITUTION = 0.8f;
constexpr float EFFECTOBJ_FRICTION = 0.3f;
constexpr float EFFECTOBJ_SPAWN_SPEED = 2.0f * 5.2493f; // 2 m/s in units per tick
constexpr float EFFECTOBJ_NET_SEARCH = 288.0f;
constexpr float EFFECTOBJ_PLAYER_SEARCH_SQ = 1200.0f; // squared, horizontal
constexpr float EFFECTOBJ_NET_HEIGHT = 192.0f;
constexpr float EFFECTOBJ_BONE_RADIUS = 16.0f;

class EffectObject {
public:
    struct State {
        float position[4];    // x, y, z, w
        float orientation[4]; // quaternion x, y, z, w
        float velocity[3];
        float flag;
    };

    // Spawns at a frame given by its translation, first axis and scale; the
    // start velocity adds 2 m/s along the first axis to the owner's velocity.
    EffectObject(CAIObject* owner, const CFVector3& origin, const CFVector3& axis, float scale);

    // Position, scale and orientation from a bone's world frame (the
    // rotation orthonormalised); the start velocity adds 2 m/s along its
    // first axis to the owner's.
    void SetFromBone(const CFMatrix4& frame);
    void Step();
    void CollidePlayers();
    void CollideNets();
    void CollideBoards();
    void CollideIce();
    // Render transform: current state, or with interpolate the state between
    // the previous and current ones at weight w (clamped -1..4, plus 1).
    void UpdateRender(bool interpolate, float h = 0.0f);

    State& Current() { return states[current]; }
    State& Previous() { return states[previous]; }

    State states[2];
    int current = 1;
    int previous = 0;
    float scale = 1.0f;
    CAIObject* owner = nullptr;
    std::uint8_t escaped = 0;
    float renderPosition[3] = {};
    float renderOrientation[4] = {0, 0, 0, 1};
    float renderOffsetY = 0; // the render frame's shift along its second axis
};

void EFFECTOBJ_CreatePool();
void EFFECTOBJ_FreePool();
// The first empty slot among 0..2 during a fight, slot 0 otherwise; -1 when
// none is free or the pool does not exist.
std::int32_t EFFECTOBJ_Acquire(CAIObject* player);
void EFFECTOBJ_Release(std::int32_t slot);
EffectObject* EFFECTOBJ_Get(std::int32_t slot);
// Per tick after the motion step.
void EFFECTOBJ_StepAll();
// Per frame: interpolated render transforms; h is the frame's time past
// the last tick in ticks.
void EFFECTOBJ_RefreshAll(float h);
// Every skater's slot given back (the objects destroyed, effectSlot -1).
void AI_ReleaseEffectSlots();
// Each skater's render actor asks for a slot exactly when he holds none.
void EFFECTOBJ_MarkRenderActors();
