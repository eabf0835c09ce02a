#include "cmn/ai/team/effectobj.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/match/fight.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

std::unique_ptr<EffectObject> g_slots[EFFECTOBJ_SLOTS];
bool g_pool = false;

} // namespace

EffectObject::EffectObject(CAIObject* p, const CFVector3& origin, const CFVector3& axis, float s)
    : scale(s), owner(p) {
    for (State& st : states) {
        st = State{};
        st.position[3] = 1.0f;
        st.orientation[3] = 1.0f;
    }
    State& c = states[current];
    c.position[0] = origin.x;
    c.position[1] = origin.y;
    c.position[2] = origin.z;
    CFVector3 v{0, 0, 0};
    if (p && p->trajectory)
        v = p->trajectory->velocity;
    c.velocity[0] = v.x + axis.x * EFFECTOBJ_SPAWN_SPEED;
    c.velocity[1] = v.y + axis.y * EFFECTOBJ_SPAWN_SPEED;
    c.velocity[2] = v.z + axis.z * EFFECTOBJ_SPAWN_SPEED;
    renderOffsetY = -(5.25f * 48.0f * scale);
    states[previous] = c;
}

void EffectObject::Step() {
    const State& o = states[current];
    State& n = states[previous];
    for (int i = 0; i < 3; ++i) {
        n.position[i] = o.position[i] + o.velocity[i];
        n.velocity[i] = o.velocity[i];
    }
    n.velocity[1] -= EFFECTOBJ_GRAVITY;
    n.position[3] = o.position[3];
    std::copy(o.orientation, o.orientation + 4, n.orientation);
    n.flag = o.flag;
    std::swap(current, previous);
    // Player and net contacts wait for the bone spheres and net geometry.
    if (!escaped)
        CollideBoards();
    CollideIce();
    for (float& v : states[current].velocity)
        v *= EFFECTOBJ_DAMPING;
    UpdateRender(false);
}

void EffectObject::CollideBoards() {
    State& s = states[current];
    const float x = s.position[0], z = s.position[2];
    const std::int32_t region = RINK_Region(x, z, EFFECTOBJ_RADIUS);
    if (region == 4)
        return;
    CFVector3 n{0, 0, 0};
    const float d = RINK_BoardDistance(x, z, region, EFFECTOBJ_RADIUS, &n);
    if (d >= 0)
        return;
    if (s.position[1] > RINK_BoardHeight(region, z) + EFFECTOBJ_RADIUS) {
        escaped = 1;
        return;
    }
    s.position[0] -= d * n.x;
    s.position[1] -= d * n.y;
    s.position[2] -= d * n.z;
    const float vn = s.velocity[0] * n.x + s.velocity[1] * n.y + s.velocity[2] * n.z;
    if (vn < 0) {
        const float nv[3] = {n.x, n.y, n.z};
        for (int i = 0; i < 3; ++i) {
            const float normal = vn * nv[i];
            const float tangent = s.velocity[i] - normal;
            s.velocity[i] = tangent * EFFECTOBJ_FRICTION - normal * EFFECTOBJ_RESTITUTION;
        }
    }
    s.flag = 1.0f;
}

void EffectObject::CollideIce() {
    State& s = states[current];
    // Touching counts: an object at rest would otherwise carry one tick of
    // gravity every other tick.
    if (s.position[1] > EFFECTOBJ_FLOOR)
        return;
    s.position[1] = EFFECTOBJ_FLOOR;
    float& vy = s.velocity[1];
    if (vy < 0)
        vy = -vy * EFFECTOBJ_RESTITUTION;
    if (vy < 12.0f + EFFECTOBJ_GRAVITY / 2)
        vy = 0;
    s.velocity[0] *= EFFECTOBJ_FRICTION;
    s.velocity[2] *= EFFECTOBJ_FRICTION;
}

void EffectObject::UpdateRender(bool interpolate, float h) {
    const State& c = states[current];
    if (!interpolate) {
        std::copy(c.position, c.position + 3, renderPosition);
        std::copy(c.orientation, c.orientation + 4, renderOrientation);
        return;
    }
    const State& p = states[previous];
    const float w = std::clamp(h, -1.0f, 4.0f) + 1.0f;
    for (int i = 0; i < 3; ++i)
        renderPosition[i] = p.position[i] + w * (c.position[i] - p.position[i]);
    float q[4];
    float len = 0;
    for (int i = 0; i < 4; ++i) {
        q[i] = p.orientation[i] + w * (c.orientation[i] - p.orientation[i]);
        len += q[i] * q[i];
    }
    for (int i = 0; i < 4; ++i)
        renderOrientation[i] = len > 0 ? q[i] / MATH_sqrt(len) : (i == 3 ? 1.0f : 0.0f);
}

void EFFECTOBJ_CreatePool() {
    EFFECTOBJ_FreePool();
    g_pool = true;
}

void EFFECTOBJ_FreePool() {
    for (auto& s : g_slots)
        s.reset();
    g_pool = false;
}

std::int32_t EFFECTOBJ_Acquire(CAIObject* player) {
    if (!g_pool || !player)
        return -1;
    const int limit = FIGHT_IsActive() ? EFFECTOBJ_SLOTS : 1;
    for (int i = 0; i < limit; ++i) {
        if (g_slots[i])
            continue;
        CFVector3 origin{0, EFFECTOBJ_FLOOR, 0};
        if (player->trajectory)
            origin = player->trajectory->position;
        // Spawned at the player's root with an unrotated frame until bone
        // frames can be read from the pose cache.
        g_slots[i] = std::make_unique<EffectObject>(player, origin, CFVector3{1, 0, 0}, 1.0f);
        return i;
    }
    return -1;
}

void EFFECTOBJ_Release(std::int32_t slot) {
    if (slot < 0 || slot >= EFFECTOBJ_SLOTS)
        return;
    g_slots[slot].reset();
}

EffectObject* EFFECTOBJ_Get(std::int32_t slot) {
    return slot >= 0 && slot < EFFECTOBJ_SLOTS ? g_slots[slot].get() : nullptr;
}

void EFFECTOBJ_StepAll() {
    for (auto& s : g_slots)
        if (s)
            s->Step();
}

void EFFECTOBJ_RefreshAll(float h) {
    for (auto& s : g_slots)
        if (s)
            s->UpdateRender(true, h);
}
