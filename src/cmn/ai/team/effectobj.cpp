/*
 * Simulates small spheres that spring from a player's bone 0 with his velocity plus a launch
 * speed, fall, and bounce off players, nets, boards and ice. A fixed array of slots owns them, and
 * a skater stores only the index of his; the pool must be created first, or acquiring yields -1.
 * Each object keeps two states: a step writes the next one over the older, swaps the two indices,
 * then corrects the new one for contacts. Rendering reads both, so poses can be blended between or
 * beyond ticks.
 */
#include "cmn/ai/team/effectobj.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// An empty pointer marks a free slot. Skaters refer to these by index, so emptying a slot and
// resetting the holder's index belong together.
std::unique_ptr<EffectObject> g_slots[EFFECTOBJ_SLOTS];
bool g_pool = false;

} // namespace

EffectObject::EffectObject(CAIObject* p, const CFVector3& origin, const CFVector3& axis, float s)
    : scale(s), owner(p) {
    // Both states start with the identity rotation (0, 0, 0, 1), which stays in use if no bone
    // matrix replaces it.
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
    // At scale 1 this is -(5.25 x 48) = -252; SetFromBone works it out again for the bone's scale.
    renderOffsetY = -(5.25f * 48.0f * scale);
    // Without this copy, an interpolated render before the first step would sweep in from the
    // coordinate origin.
    states[previous] = c;
}

namespace {

float Len3(const float* v) {
    return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The unit quaternion (x, y, z, w) of an orthonormal rotation whose rows are
// the images of the axes.
void ToQuaternion(const float r[3][3], float* q) {
    // The case is chosen so that s stays well above zero as a divisor. Identity has trace 3, so s
    // = 4 and w = 1. A half turn about x has trace -1 and falls to the second case, where again s
    // = 4 and x = 1.
    const float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const float s = MATH_sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (r[1][2] - r[2][1]) / s;
        q[1] = (r[2][0] - r[0][2]) / s;
        q[2] = (r[0][1] - r[1][0]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = MATH_sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
        q[3] = (r[1][2] - r[2][1]) / s;
        q[0] = 0.25f * s;
        q[1] = (r[1][0] + r[0][1]) / s;
        q[2] = (r[2][0] + r[0][2]) / s;
    } else if (r[1][1] > r[2][2]) {
        const float s = MATH_sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
        q[3] = (r[2][0] - r[0][2]) / s;
        q[0] = (r[1][0] + r[0][1]) / s;
        q[1] = 0.25f * s;
        q[2] = (r[2][1] + r[1][2]) / s;
    } else {
        const float s = MATH_sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
        q[3] = (r[0][1] - r[1][0]) / s;
        q[0] = (r[2][0] + r[0][2]) / s;
        q[1] = (r[2][1] + r[1][2]) / s;
        q[2] = 0.25f * s;
    }
}

// Pushes the object out of a sphere (centre c, radius r) and reflects its
// velocity relative to v along the centre line when it moves inwards.
void Bounce(EffectObject::State& s, const float* c, float r, const CFVector3& v) {
    float d[3] = {s.position[0] - c[0], s.position[1] - c[1], s.position[2] - c[2]};
    const float len = Len3(d);
    const float gap = len - r - EFFECTOBJ_RADIUS;
    // Coinciding centres give no direction to push along, so they are left alone.
    if (gap > 0 || len <= 0)
        return;
    for (float& x : d)
        x /= len;
    // The gap is negative here, so subtracting it moves outwards: a gap of -2 shifts the object 2
    // along d, until the spheres just touch.
    for (int i = 0; i < 3; ++i)
        s.position[i] -= gap * d[i];
    const float rel[3] = {s.velocity[0] - v.x, s.velocity[1] - v.y, s.velocity[2] - v.z};
    // Taken relative to the body, so a player running into a still object drives it off too. With
    // vn = -10 and a restitution of 0.5, say, 15 is added along d, leaving +5.
    const float vn = rel[0] * d[0] + rel[1] * d[1] + rel[2] * d[2];
    if (vn < 0)
        for (int i = 0; i < 3; ++i)
            s.velocity[i] -= (1.0f + EFFECTOBJ_RESTITUTION) * vn * d[i];
}

} // namespace

// Replaces the constructor's spawn state with the bone's pose. The length of row 0 serves as the
// uniform scale.
void EffectObject::SetFromBone(const CFMatrix4& m) {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.m[i][j];
    const float len = Len3(r[0]);
    scale = len;
    if (len > 0) {
        for (float& x : r[0])
            x /= len;
        // Row 0 keeps its direction; row 2 is rebuilt at right angles to rows 0 and 1, then row 1
        // from those two, which removes skew and scale before the quaternion is taken. If row 1 is
        // parallel to row 0 the product is zero, and the old orientation stays.
        Cross(r[0], r[1], r[2]);
        const float l2 = Len3(r[2]);
        if (l2 > 0) {
            for (float& x : r[2])
                x /= l2;
            Cross(r[2], r[0], r[1]);
        }
    }
    State& c = states[current];
    c.position[0] = m.m[3][0];
    c.position[1] = m.m[3][1];
    c.position[2] = m.m[3][2];
    if (len > 0 && Len3(r[2]) > 0)
        ToQuaternion(r, c.orientation);
    CFVector3 v{0, 0, 0};
    if (owner)
        v = TWOPLAYER_Velocity(owner);
    // Row 0 has unit length by now, so the launch speed does not grow with the bone's scale.
    for (int i = 0; i < 3; ++i)
        c.velocity[i] = (i == 0 ? v.x : i == 1 ? v.y : v.z) + r[0][i] * EFFECTOBJ_SPAWN_SPEED;
    renderOffsetY = -(5.25f * 48.0f * scale);
    states[previous] = c;
}

// The owner is tested like everyone else. Contacts are resolved one after another on the same
// state, so each sphere meets the position and velocity left by the one before.
void EffectObject::CollidePlayers() {
    State& s = states[current];
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 18; ++i) {
            tSkater* p = AI_GetSkater(team, i);
            if (!p || p->scriptDriven || p->offIce)
                continue;
            const AITrajView t = AI_Traj(p);
            const float dx = t.position[0] - s.position[0], dz = t.position[2] - s.position[2];
            // A horizontal cut that spares distant players the bone lookup; height plays no part
            // in it.
            if (dx * dx + dz * dz > EFFECTOBJ_PLAYER_SEARCH_SQ)
                continue;
            const CFVector3 v = TWOPLAYER_Velocity(p);
            CFVector4 bones[18];
            static constexpr int kProbes[18] = {0, 1,  2,  3,  4,  5,  6,  7,  8,
                                                9, 10, 11, 12, 13, 14, 15, 16, 17};
            CFVector4 probe;
            // Bone 0 serves as the test for a pose before all 18 positions are fetched.
            if (p->handle < kPoseActors && FEACTOR_GetBonePosition(&probe, 0, p->handle, 0)) {
                FEACTOR_GetBonePositions(bones, kProbes, 18, p->handle, TWOPLAYER_Hand(p));
                for (const CFVector4& b : bones) {
                    const float c[3] = {b.x, b.y, b.z};
                    Bounce(s, c, EFFECTOBJ_BONE_RADIUS, v);
                }
            } else {
                // Without a pose: the body as one sphere about his middle.
                const float c[3] = {t.position[0], t.position[1] + 48.0f, t.position[2]};
                Bounce(s, c, 24.0f, v);
            }
        }
}

void EffectObject::CollideNets() {
    State& s = states[current];
    const CFVector3 at(s.position[0], s.position[1], s.position[2]);
    tNetActor* net = AIUTIL_GetNetNear(at, EFFECTOBJ_NET_SEARCH);
    const auto* traj = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
    // An object whose lowest point is above the net's height passes over it.
    if (!traj || s.position[1] - EFFECTOBJ_RADIUS > EFFECTOBJ_NET_HEIGHT)
        return;
    NetOutline outline;
    outline.Build(*traj);
    // The object's box against the net's outline: inside when it lies on the
    // inner side of every edge (grown by the box's half size).
    float best = -1.0e9f;
    CFVector3 normal(0, 0, 0);
    const float cx = outline.centre.x, cz = outline.centre.z;
    for (int i = 0; i < NetOutline::kPoints; ++i) {
        const CFVector3& a = outline.points[i];
        const CFVector3& b = outline.points[(i + 1) % NetOutline::kPoints];
        float nx = b.z - a.z, nz = -(b.x - a.x);
        const float len = MATH_length2d(nx, nz);
        if (len <= 0)
            continue;
        nx /= len;
        nz /= len;
        // The normal must point away from the centre whichever way round the outline's points run,
        // so it is flipped if the centre lies on its positive side.
        if ((cx - a.x) * nx + (cz - a.z) * nz > 0) {
            nx = -nx;
            nz = -nz;
        }
        const float d = (s.position[0] - a.x) * nx + (s.position[2] - a.z) * nz - EFFECTOBJ_RADIUS;
        if (d > 0)
            return; // outside this edge: no contact
        // Keeps the edge with the shallowest overlap, the shortest way out: of -2 and -10 it picks
        // -2, and the object is then pushed 2 along that edge's normal.
        if (d > best) {
            best = d;
            normal = CFVector3(nx, 0, nz);
        }
    }
    s.position[0] -= best * normal.x;
    s.position[2] -= best * normal.z;
    const float vn = s.velocity[0] * normal.x + s.velocity[2] * normal.z;
    if (vn < 0) {
        s.velocity[0] -= (1.0f + EFFECTOBJ_RESTITUTION) * vn * normal.x;
        s.velocity[2] -= (1.0f + EFFECTOBJ_RESTITUTION) * vn * normal.z;
    }
}

// The position moves by the velocity from before this tick's gravity. Every contact test works on
// states[current], so they must follow the swap.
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
    // Once over the boards, only the ice height still stops the object.
    if (!escaped) {
        CollidePlayers();
        CollideNets();
        CollideBoards();
    }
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
    // Crossing the board line with the whole sphere above the board counts as leaving the rink,
    // and nothing in the step clears the mark.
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
        // Splits the velocity into normal and tangent parts. With n = (1, 0, 0) and velocity (-10,
        // 0, 4), x becomes 10 times the restitution and z becomes 4 times the friction.
        for (int i = 0; i < 3; ++i) {
            const float normal = vn * nv[i];
            const float tangent = s.velocity[i] - normal;
            s.velocity[i] = tangent * EFFECTOBJ_FRICTION - normal * EFFECTOBJ_RESTITUTION;
        }
    }
    // Step copies this into the next state, so it stays set after the first board contact.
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
    // Ends the series of ever smaller hops. With a gravity of 4, for example, a rebound of 13 is
    // stopped and one of 14 is kept.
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
    // Here h counts ticks from the current state: -1 gives the previous state, 0 the current one,
    // and 0.5 runs half a tick ahead. The clamp limits that to four ticks.
    const float w = std::clamp(h, -1.0f, 4.0f) + 1.0f;
    for (int i = 0; i < 3; ++i)
        renderPosition[i] = p.position[i] + w * (c.position[i] - p.position[i]);
    float q[4];
    float len = 0;
    for (int i = 0; i < 4; ++i) {
        q[i] = p.orientation[i] + w * (c.orientation[i] - p.orientation[i]);
        len += q[i] * q[i];
    }
    // Blending component by component changes the quaternion's length, so it is normalised again;
    // a zero length falls back to identity.
    for (int i = 0; i < 4; ++i)
        renderOrientation[i] = len > 0 ? q[i] / MATH_sqrt(len) : (i == 3 ? 1.0f : 0.0f);
}

void EFFECTOBJ_CreatePool() {
    EFFECTOBJ_FreePool();
    g_pool = true;
}

void EFFECTOBJ_FreePool() {
    // Must come first, so that no skater keeps an index to a slot emptied below.
    AI_ReleaseEffectSlots();
    for (auto& s : g_slots)
        s.reset();
    g_pool = false;
}

std::int32_t EFFECTOBJ_Acquire(CAIObject* player) {
    if (!g_pool || !player)
        return -1;
    // Outside a fight only slot 0 is considered, so a second request fails while it is taken, even
    // if the others are free.
    const int limit = FIGHT_IsActive() ? EFFECTOBJ_SLOTS : 1;
    for (int i = 0; i < limit; ++i) {
        if (g_slots[i])
            continue;
        const AITrajView t = AI_Traj(player);
        CFVector3 origin{t.position[0], t.position[1], t.position[2]};
        g_slots[i] = std::make_unique<EffectObject>(player, origin, CFVector3{1, 0, 0}, 1.0f);
        // At bone 0 of his pose when the pose cache has one.
        if (const CFMatrix4* m = FEACTOR_GetBoneMatrix(player->handle, 0))
            g_slots[i]->SetFromBone(*m);
        return i;
    }
    return -1;
}

// Accepts -1, so callers need not check whether a skater holds a slot. The holder's own index is
// not touched here.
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

void EFFECTOBJ_MarkRenderActors() {
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 18; ++i) {
            tSkater* s = AI_GetSkater(team, i);
            // Requests a slot for a skater who holds none and withdraws the request once he has
            // one.
            if (s && s->renderActor)
                s->renderActor->effectSlotRequest = s->effectSlot == -1 ? 1 : 0;
        }
}

// Repeated calls return the slot already held. A failed attempt leaves -1 behind, so the next call
// tries again.
std::int32_t tSkater::AcquireEffectSlot() {
    if (effectSlot < 0)
        effectSlot = EFFECTOBJ_Acquire(this);
    return effectSlot;
}

void AI_ReleaseEffectSlots() {
    for (int team = 0; team < 2; ++team)
        for (int i = 0; i < 18; ++i)
            if (tSkater* s = AI_GetSkater(team, i)) {
                EFFECTOBJ_Release(s->effectSlot);
                s->effectSlot = -1;
            }
}
