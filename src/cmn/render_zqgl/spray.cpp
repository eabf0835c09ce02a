/*
 * Throws snow from skate blades and puck bounces, and keeps a small texture of the marks skaters
 * leave on the ice. Each spray is one burst in a ring ordered from oldest to newest; only its
 * start, velocities and age are stored, and drawing works out every particle from them.
 * CHRSpray::Update turns the render clock into a time step and ages the ring, and that step must
 * be set before the feet are followed, since foot velocity is divided by it. The scratch half
 * stands apart: SCRATCH_Update marks cells under the players and uploads the texture once after
 * them all.
 */
#include "cmn/render_zqgl/spray.h"

#include "cmn/ai/clockstate.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/matchstate.h"
#include "cmn/render_zqgl/charrender.h"
#include "cmn/render_zqgl/hockeyscene.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/replay/director.h"
#include "cmn/replay/replay.h"
#include "lib/anim/skeleton.h"
#include "lib/anim/trajectory.h"
#include "lib/cmn/render_zqgl/render.h"
#include "lib/cmn/render_zqgl/render_allocator.h"
#include "lib/cmn/render_zqgl/render_states.h"
#include "lib/cmn/render_zqgl/texture.h"
#include "lib/cmn/render_zqgl/viewport.h"
#include "lib/platform/images/shape.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/random.h"
#include "lib/platform/threads/timesource.h"
#include "lib/zqgl/tar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kJitter = 256;
constexpr int kFootProbe = 10; // the left foot's bone on side 0, the right on side 1
// Particles drawn per frame at most: the immediate buffers' share.
constexpr int kDrawBatch = 512;

// The starting position lies far outside the rink, so the first real position looks like a jump
// larger than largestMove and is taken as a fresh start instead of as an enormous velocity.
struct FootState {
    CFVector4 last{1000000, 1000000, 1000000, 1};
    CFVector4 velocity{0, 0, 0, 0};
    std::uint8_t emitting = 0;
};

// tail is the oldest burst and head the next slot to write. They are equal both when the ring is
// empty and when it is full, so count is what tells the two apart. Bursts are pushed with age 0,
// which keeps ages falling from tail to head; SPRAY_Update relies on that order.
struct SpraySystem {
    SprayBurst ring[kSprayBursts];
    int head = 0, tail = 0;
    int count = 0; // the ring holds all 200: a new burst past that drops the oldest
    int preset = 0;
    int fixedPreset = -1; // the creator's preset, kept whatever the match does
    SprayPreset presets[4];
    CFVector4 jitter[kJitter];
    float dt = 0;
    std::int32_t lastClock = 0;
    bool haveClock = false;
    FootState feet[kSprayActors][2];
};

// The object and its system are made and freed together: either both pointers are set or both are
// null.
CHRSpray* s_spray = nullptr;
SpraySystem* s_system = nullptr;
bool s_draw = true;

SprayPreset MakePreset(float r, float g, float b, float start, float stop, float smoothing,
                       float floor, float cap, float burst) {
    SprayPreset p{};
    p.colour[0] = r, p.colour[1] = g, p.colour[2] = b, p.colour[3] = 255;
    p.colourChange = 0;
    // The first two jitter values run from -1 to 1 and the last two from 0 to 1. The fourth serves
    // as a position along the blade, 0 at the heel and 1 at the tip.
    const float low[4] = {-1, -1, 0, 0}, high[4] = {1, 1, 1, 1};
    std::copy(low, low + 4, p.jitterLow);
    std::copy(high, high + 4, p.jitterHigh);
    p.startThreshold = start, p.stopThreshold = stop;
    p.smoothing = smoothing;
    p.lifetime = 0.5f;
    p.lift = 0.2f;
    p.gravity = 1543.3f;
    p.floor = floor;
    p.bladeLimit = 31.496f;
    p.largestMove = 314.96f;
    p.speedCap = cap;
    p.sidewaysScale = 0.707f;
    p.burstSpeed = burst;
    p.spread = kPi / 4;
    p.sizeFactor = 0.2f;
    return p;
}

// A piecewise-linear curve of n values a key, clamped at both ends.
template <int N> struct CurveKey {
    float key;
    float v[N];
};
// The keys must rise, or the first matching segment is the wrong one. With kCount and x = 5.25, t
// is (5.25 - 2.5) / 5.5 = 0.5 and the result is 250 + 0.5 * (20 - 250) = 135.
template <int N, int K> void Curve(const CurveKey<N> (&keys)[K], float x, float* out) {
    if (x <= keys[0].key) {
        std::copy(keys[0].v, keys[0].v + N, out);
        return;
    }
    for (int k = 1; k < K; ++k)
        if (x <= keys[k].key) {
            const float t = (x - keys[k - 1].key) / (keys[k].key - keys[k - 1].key);
            for (int i = 0; i < N; ++i)
                out[i] = keys[k - 1].v[i] + t * (keys[k].v[i] - keys[k - 1].v[i]);
            return;
        }
    std::copy(keys[K - 1].v, keys[K - 1].v + N, out);
}

// Particles in a burst by camera distance in thousands of units: 250 up close, 20 from 8000 units
// on.
constexpr CurveKey<1> kCount[] = {{2.5f, {250}}, {8.0f, {20}}};
// Keyed by how sideways the blade slides; the values scale the strength, the throw angle and the
// particle scatter, in that order.
constexpr CurveKey<3> kSideways[] = {
    {0.1f, {0, 1, 1}}, {0.2f, {0.9f, 1, 0.9f}}, {0.5f, {1, 1, 0.8f}}, {1.0f, {0.7f, 1, 1}}};
// Keyed by speed as a share of the preset's cap; the values scale the strength, the throw angle,
// the scatter together with the fade time, and the part of the blade's speed given to the snow.
constexpr CurveKey<4> kSpeed[] = {{0, {0, 1, 1, 1}},
                                  {0.2f, {0.18f, 0.98f, 1, 0.93f}},
                                  {0.4f, {0.45f, 0.95f, 0.9f, 0.81f}},
                                  {0.6f, {0.78f, 0.9f, 0.8f, 0.67f}},
                                  {0.8f, {0.98f, 0.8f, 0.7f, 0.56f}},
                                  {1.0f, {1, 0.67f, 0.5f, 0.5f}}};

CFVector3 Cross(const CFVector3& a, const CFVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const CFVector3& a, const CFVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
CFVector3 Xyz(const CFVector4& v) {
    return {v.x, v.y, v.z};
}

// The blade's frame: z along heel to tip, x across the blade (the sideways
// slide, from the downward vertical), y up, square to both.
struct BladeFrame {
    CFVector3 axis[3];
    // The axes are unit length and square to each other, so this undoes ToBlade and keeps the
    // length of the vector.
    CFVector3 ToWorld(const CFVector3& v) const {
        return {axis[0].x * v.x + axis[1].x * v.y + axis[2].x * v.z,
                axis[0].y * v.x + axis[1].y * v.y + axis[2].y * v.z,
                axis[0].z * v.x + axis[1].z * v.y + axis[2].z * v.z};
    }
    CFVector3 ToBlade(const CFVector3& v) const {
        return {Dot(v, axis[0]), Dot(v, axis[1]), Dot(v, axis[2])};
    }
};
// Tip and heel must be apart and the blade must not stand upright, or a cross product here has no
// direction. A blade along +z gives x = (-1, 0, 0) and y = (0, 1, 0), so the blade's x is not the
// world's x.
BladeFrame MakeFrame(const CFVector4& tip, const CFVector4& heel) {
    BladeFrame f;
    f.axis[2] = CFVector3(tip.x - heel.x, tip.y - heel.y, tip.z - heel.z);
    f.axis[2].Normalize();
    f.axis[0] = Cross(CFVector3(0, -1, 0), f.axis[2]);
    f.axis[0].Normalize();
    f.axis[1] = Cross(f.axis[0], f.axis[2]);
    f.axis[1].Normalize();
    return f;
}

// When the ring is full, head sits on the oldest burst, so the write replaces it and tail has to
// move on by one to keep the order. Callers check s_system first.
void Push(const SprayBurst& b) {
    SpraySystem& s = *s_system;
    s.ring[s.head] = b;
    s.head = (s.head + 1) % kSprayBursts;
    if (s.count == kSprayBursts)
        s.tail = (s.tail + 1) % kSprayBursts;
    else
        ++s.count;
}

int Count() {
    return s_system ? s_system->count : 0;
}

// The view's distance measure: thousands of units from the camera.
float DistanceMeasure(const CRenderViewPort* vp, const CFVector4& at) {
    // Without a camera the distance counts as 0, which the count curve turns into its largest
    // count.
    const CRenderCamera* camera = vp ? vp->GetCamera() : nullptr;
    if (!camera)
        return 0;
    const CFVector4 eye = camera->GetPosition();
    const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) / 1000.0f;
}

// A particle is a point: about kPointPixels across on a 600-line screen at
// any distance (the helper's pixel size is in world units), never smaller
// than kPointMinHalf units.
constexpr float kPointPixels = 3.0f;
constexpr float kPointMinHalf = 3.0f;
float PointHalfSide(CRenderViewPort* vp, const CFVector4& at) {
    RenderVPHelper* helper = vp ? vp->GetVPHelper() : nullptr;
    if (!helper || !(vp->GetHeight() > 0))
        return kPointMinHalf;
    // Scaling by the height over 600 keeps the particle's share of the screen: on a 1200-line view
    // it covers about 6 pixels instead of 3.
    const float pixel = helper->GetPixelSize(&at) * vp->GetHeight() / 600.0f;
    return std::max(kPointMinHalf, 0.5f * kPointPixels * pixel);
}

// Clamping before the conversion lets a colour faded below zero stay at 0 instead of leaving the
// byte's range.
std::uint8_t Byte(float v) {
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

} // namespace

// A second call changes nothing, even with another preset. If either allocation fails the other is
// given back, so the rest of the code sees no spray at all and its calls do nothing.
void SPRAY_Create(int preset) {
    if (s_spray)
        return;
    void* block = CRender::GetAllocator()->Alloc("CHRSpray", sizeof(CHRSpray), 0);
    void* system = CRender::GetAllocator()->Alloc("CHRSpray", sizeof(SpraySystem), 0);
    if (!block || !system) {
        if (block)
            CRender::GetAllocator()->Free(block);
        if (system)
            CRender::GetAllocator()->Free(system);
        return;
    }
    // The objects are built in the allocator's memory, so SPRAY_Destroy must run the destructors
    // by hand and return the blocks to the same allocator; delete would be wrong.
    s_spray = ::new (block) CHRSpray();
    s_system = ::new (system) SpraySystem();
    SpraySystem& s = *s_system;
    s.presets[0] = MakePreset(255, 255, 255, 0.25f, 0.18f, 0.8f, 0, 1007.87f, 1259.84f);
    s.presets[1] = MakePreset(224, 224, 224, 0.25f, 0.18f, 0.8f, 0, 3937, 157.48f);
    s.presets[2] = MakePreset(255, 255, 255, 0.4f, 0.1f, 0.8f, -150, 314.96f, 1574.8f);
    s.presets[3] = MakePreset(206, 212, 226, 0.25f, 0.18f, 0.2f, 0, 3937, 157.48f);
    s.preset = std::clamp(preset, 0, 3);
    // Only preset 2 sticks. Any other choice lasts until the next SPRAY_Update, which picks the
    // preset from the state of the match.
    s.fixedPreset = preset == 2 ? 2 : -1;
    const SprayPreset& p = s.presets[s.preset];
    auto step = [](float low, float range) {
        return low + float(RAND_NextPresentation()) * range / 32767.0f;
    };
    // The table is drawn once, from the starting preset's ranges. Later preset changes do not
    // redraw it, and Render reads it by index so that a particle keeps its path from frame to
    // frame.
    for (CFVector4& j : s.jitter) {
        j.x = step(p.jitterLow[0], p.jitterHigh[0] - p.jitterLow[0]);
        j.y = step(p.jitterLow[1], p.jitterHigh[1] - p.jitterLow[1]);
        j.z = step(p.jitterLow[2], p.jitterHigh[2] - p.jitterLow[2]);
        j.w = step(p.jitterLow[3], p.jitterHigh[3]);
    }
}

void SPRAY_Destroy() {
    SPRAY_SubscribePuck(false);
    if (s_spray) {
        s_spray->~CHRSpray();
        CRender::GetAllocator()->Free(s_spray);
    }
    if (s_system) {
        s_system->~SpraySystem();
        CRender::GetAllocator()->Free(s_system);
    }
    s_spray = nullptr;
    s_system = nullptr;
}

CHRSpray* SPRAY_Get() {
    return s_spray;
}

// travel is given in the blade's frame and its y is ignored. The burst gets two world velocities
// that differ only in lift, and each particle blends between them. A travel of (300, 0, 400) has
// length 500, so with a lift of 0.2 the two carry +100 and -100 along the blade's y.
void SPRAY_AddBurst(const CFVector4& tip, const CFVector4& heel, const CFVector4& travel,
                    float size, float fade) {
    if (!s_system)
        return;
    const BladeFrame f = MakeFrame(tip, heel);
    const float lift = Xyz(travel).Length() * s_system->presets[s_system->preset].lift;
    const CFVector3 up = f.ToWorld(CFVector3(travel.x, lift, travel.z));
    const CFVector3 down = f.ToWorld(CFVector3(travel.x, -lift, travel.z));
    SprayBurst b{};
    // A starting count only; SPRAY_Update replaces it with one that suits the camera distance.
    b.count = 40;
    b.size = size;
    b.fade = fade;
    b.tip = tip;
    b.heel = heel;
    b.travelA = CFVector4(up.x, up.y, up.z, 1);
    b.travelB = CFVector4(down.x, down.y, down.z, 1);
    Push(b);
}

// Unlike SPRAY_AddBurst, this takes both velocities in world space already.
void SPRAY_AddPuckBurst(const CFVector4& tip, const CFVector4& heel, const CFVector4& a,
                        const CFVector4& b) {
    if (!s_system)
        return;
    SprayBurst burst{};
    burst.count = 40;
    burst.size = 110.236f;
    // With an alpha of 255 the fade is -637.5 a second, so the snow is invisible after 0.4
    // seconds, before the 0.5 second lifetime removes the burst.
    burst.fade = -(s_system->presets[s_system->preset].colour[3] / 0.4f);
    burst.tip = tip;
    burst.heel = heel;
    burst.travelA = a;
    burst.travelB = b;
    Push(burst);
}

namespace {

// The puck's velocity is in units a tick (30 a second). A puck slower than
// this across the ice lands without a spray; the burst spans the puck's
// width and throws its snow at a quarter of the puck's speed (units a
// second, as the particles fly).
constexpr float kPuckSprayMinSpeed = 13.0f;
constexpr float kTicksPerSecond = 30.0f;
constexpr float kPuckHalfWidth = 6.0f;
constexpr float kPuckSprayShare = 0.25f;

void OnPuckBounce(const MatchEvent*) {
    const CTrajectory* puck = RENDER_GetPuckTraj();
    if (!s_system || !puck)
        return;
    // Only the motion across the ice counts; a puck dropping straight down makes no spray.
    const float speed = std::sqrt(puck->v.x * puck->v.x + puck->v.z * puck->v.z);
    // Passing this test also guarantees that the division by speed below is not by zero.
    if (!(speed >= kPuckSprayMinSpeed))
        return;
    const float dx = puck->v.x / speed, dz = puck->v.z / speed;
    const CFVector4 tip(puck->p.x + dx * kPuckHalfWidth, puck->p.y, puck->p.z + dz * kPuckHalfWidth,
                        1);
    const CFVector4 heel(puck->p.x - dx * kPuckHalfWidth, puck->p.y,
                         puck->p.z - dz * kPuckHalfWidth, 1);
    // The share is 0.25 * 30 = 7.5, so a puck moving 20 units a tick throws snow at 150 units a
    // second, with a lift of 30 at the preset value 0.2.
    const float share = kPuckSprayShare * kTicksPerSecond;
    const float lift = speed * share * s_system->presets[s_system->preset].lift;
    const float vx = puck->v.x * share, vz = puck->v.z * share;
    SPRAY_AddPuckBurst(tip, heel, CFVector4(vx, lift, vz, 1), CFVector4(vx, -lift, vz, 1));
}

} // namespace

void SPRAY_SubscribePuck(bool on) {
    // Unsubscribing first means that switching on twice does not stack a second registration,
    // which would spray twice for one bounce.
    ZRVBC_Unsubscribe(EV_EVENT97, OnPuckBounce);
    if (on)
        ZRVBC_Subscribe(EV_EVENT97, OnPuckBounce);
}

void SPRAY_Update(float dt) {
    if (!s_system)
        return;
    SpraySystem& s = *s_system;
    // A fight wins over a replay or an idle director, because its test comes last and overwrites
    // the choice.
    if (s.fixedPreset < 0) {
        s.preset = CReplay::GetMode() > 1 || DIR_IsIdle() ? 1 : 0;
        if (FIGHT_IsFighting())
            s.preset = 3;
    }
    s.dt = dt;
    const CRenderViewPort* vp = CRender::GetCurrentViewPort();
    const float lifetime = s.presets[s.preset].lifetime;
    // The loop runs over the number of bursts at the start, since s.count shrinks while bursts
    // expire.
    const int bursts = s.count;
    for (int n = 0, i = s.tail; n < bursts; ++n, i = (i + 1) % kSprayBursts) {
        SprayBurst& b = s.ring[i];
        b.age += dt;
        // A negative step, from a clock that ran backwards, can take a burst to before its birth.
        // All the bursts after it are younger still, so head moves back to it and drops them
        // together. With ages 0.3 and 0.1 and a step of -0.2, the first stays at 0.1 and the
        // second goes.
        if (b.age < 0) {
            s.head = i;
            s.count = (i - s.tail + kSprayBursts) % kSprayBursts;
            break;
        }
        float count = 40;
        if (vp)
            Curve(kCount, DistanceMeasure(vp, b.heel), &count);
        b.count = int(count + 0.5f);
        // Older bursts have already expired earlier in this loop, so this one is at the tail and
        // moving tail past it removes nothing else.
        if (b.age > lifetime) {
            s.tail = (i + 1) % kSprayBursts;
            --s.count;
        }
    }
}

// Restores the far-away starting position, so the next position is a fresh start and cannot
// produce a false velocity.
void SPRAY_ResetPlayer(int handle) {
    if (s_system && handle >= 0 && handle < kSprayActors)
        s_system->feet[handle][0] = s_system->feet[handle][1] = FootState();
}

void SPRAY_UpdateFeet(int handle, const CFVector4 point[2], const CFVector4 tip[2],
                      const CFVector4 heel[2], bool fighter) {
    if (!s_system || handle < 0 || handle >= kSprayActors)
        return;
    SpraySystem& s = *s_system;
    // Returning before foot.last is touched means that movement during a stopped clock is still
    // measured from the last position followed.
    if (!(s.dt > 0.00001f))
        return;
    const SprayPreset& p = s.presets[s.preset];
    for (int k = 0; k < 2; ++k) {
        FootState& foot = s.feet[handle][k];
        const CFVector3 move(point[k].x - foot.last.x, point[k].y - foot.last.y,
                             point[k].z - foot.last.z);
        foot.last = point[k];
        // A first position or a jump between places is not skating. foot.last already holds the
        // new point, so the next call measures from there.
        if (move.Length() > p.largestMove) {
            foot.velocity = CFVector4(0, 0, 0, 0);
            foot.emitting = 0;
            continue;
        }
        CFVector3 v(move.x / s.dt, move.y / s.dt, move.z / s.dt);
        // Capping before the smoothing keeps one bad frame from dominating, and the smoothed speed
        // stays within the cap as well.
        if (v.Length() > p.speedCap)
            v.SetLength(p.speedCap);
        // The old velocity keeps the smoothing share. At 0.8, a foot going from rest to a steady
        // 1000 reads 200, then 360. The share is per call, so the response depends on the frame
        // rate.
        const float a = p.smoothing, b = 1 - p.smoothing;
        foot.velocity = CFVector4(a * foot.velocity.x + b * v.x, a * foot.velocity.y + b * v.y,
                                  a * foot.velocity.z + b * v.z, 0);
        // This must come before the blade tests: for fighters SPRAY_UpdatePlayer fills only the
        // followed point and leaves tip and heel at zero.
        if (fighter)
            continue;
        // Both ends of the blade have to be near the ice; lifting just the tip or the heel stops
        // the spray.
        const float limit = p.bladeLimit + p.floor;
        if (!(tip[k].y < limit) || !(heel[k].y < limit)) {
            foot.emitting = 0;
            continue;
        }
        const BladeFrame f = MakeFrame(tip[k], heel[k]);
        const CFVector3 bv = f.ToBlade(Xyz(foot.velocity));
        const float speed = std::sqrt(bv.x * bv.x + bv.z * bv.z);
        // Either edge: a blade slides sideways to the left or to the right.
        const float ratio = speed > 0.00001f ? std::fabs(bv.x) / speed : 0;
        float side[3], curve[4];
        // Dividing by 0.707 makes the curve reach its last key at a slide of about 45 degrees;
        // anything more sideways is clamped to the same values.
        Curve(kSideways, ratio / p.sidewaysScale, side);
        Curve(kSpeed, speed / p.speedCap, curve);
        const float strength = side[0] * curve[0];
        // Two thresholds keep the spray from flickering. With 0.25 to start and 0.18 to stop, a
        // strength of 0.2 keeps a spraying foot going but does not start a quiet one.
        if (foot.emitting && strength < p.stopThreshold)
            foot.emitting = 0;
        else if (!foot.emitting && strength > p.startThreshold)
            foot.emitting = 1;
        if (!foot.emitting)
            continue;
        const float angle = side[1] * p.spread * curve[1];
        const float length = curve[3] * speed + p.burstSpeed * strength;
        float z = std::cos(angle) * length;
        // The angle only opens the throw away from the blade's line, so the sign along the blade
        // comes from the motion: toward the tip when moving forward, toward the heel otherwise.
        if (!(bv.z > 0))
            z = -z;
        // The snow flies off the way the blade slides.
        const float across = bv.x > 0 ? std::sin(angle) * length : -std::sin(angle) * length;
        const CFVector4 travel(across, 0, z, 0);
        const float size = side[2] * p.sizeFactor * curve[2] * length;
        // Faster blades throw snow that fades sooner. At the speed cap curve[2] is 0.5, so alpha
        // runs out after 0.5 * 0.5 = 0.25 seconds.
        SPRAY_AddBurst(tip[k], heel[k], travel, size, -(p.colour[3] / (curve[2] * p.lifetime)));
    }
}

void SPRAY_UpdatePlayer(int handle, bool skating) {
    if (!s_system || handle < 0 || handle >= kSprayActors)
        return;
    if (!skating) {
        SPRAY_ResetPlayer(handle);
        return;
    }
    // Skaters wait for room instead of pushing out the oldest burst. The test is made once for
    // both feet, so with one slot left the second foot can still replace one.
    if (Count() == kSprayBursts)
        return;
    CSkeleton* skeleton = SKELETON_Get();
    if (!skeleton || !(s_system->dt > 0.00001f))
        return;
    // The display pose's model-space bones, as the parts are placed from.
    const CFMatrix4* pose = skeleton->GetPose(handle, 1, 1);
    if (!pose)
        return;
    const int bones = skeleton->GetBoneCount();
    // Fails when the probe is missing or its bone is outside this skeleton, which keeps the index
    // into pose in range. A probe without an offset yields the bone's own position, row 3 of its
    // matrix.
    auto at = [&](int probe, int side, CFVector4* out) {
        const BoneProbe* p = SKELETON_GetProbe(probe);
        const int bone = p ? p->bone[side] : -1;
        if (bone < 0 || bone >= bones)
            return false;
        const CFMatrix4& m = pose[bone];
        *out = p->hasOffset ? m.TransformVector4(p->offset)
                            : CFVector4(m.m[3][0], m.m[3][1], m.m[3][2], 1);
        return true;
    };
    const FightRecord& fight = FIGHT_Record();
    const bool fighter = FIGHT_IsFighting() &&
                         (fight.fighter[0].actor == handle || fight.fighter[1].actor == handle);
    CFVector4 point[2] = {}, tip[2] = {}, heel[2] = {};
    for (int side = 0; side < 2; ++side) {
        // Fighters are followed by the head, everybody else by the feet.
        const bool ok = fighter ? at(33 - side, 0, &point[side])
                                : at(kFootProbe, side, &point[side]) && at(30, side, &tip[side]) &&
                                      at(31, side, &heel[side]);
        // One missing probe drops the whole player for this call, leaving the state of both feet
        // as it was.
        if (!ok)
            return;
    }
    SPRAY_UpdateFeet(handle, point, tip, heel, fighter);
}

int SPRAY_BurstCount() {
    return Count();
}

const SprayBurst* SPRAY_GetBurst(int i) {
    if (!s_system || i < 0 || i >= Count())
        return nullptr;
    // Index 0 is the oldest burst. The pointer leads into the ring, so a later burst may overwrite
    // what it shows.
    return &s_system->ring[(s_system->tail + i) % kSprayBursts];
}

int SPRAY_GetPreset() {
    return s_system ? s_system->preset : -1;
}

// The record is writable, and Render and SPRAY_Update read it as they run, so a change also
// affects bursts already in the air. The jitter ranges are the exception, as they are used only at
// creation.
SprayPreset* SPRAY_GetPresetRecord(int preset) {
    return s_system && preset >= 0 && preset < 4 ? &s_system->presets[preset] : nullptr;
}

bool SPRAY_IsEmitting(int handle, int foot) {
    return s_system && handle >= 0 && handle < kSprayActors && foot >= 0 && foot < 2 &&
           s_system->feet[handle][foot].emitting != 0;
}

void SPRAY_SetDrawing(bool on) {
    s_draw = on;
}

void CHRSpray::Update() {
    CRenderObj::Update();
    if (!s_system)
        return;
    CHRInterface* hr = CHRInterface::Get();
    CTimeSource* clock = hr ? hr->renderClock : nullptr;
    if (!clock)
        return;
    const std::int32_t now = clock->GetRaw();
    const float rate = float(clock->m_unitspersecond > 0 ? clock->m_unitspersecond : 9900);
    // The first reading has nothing to compare with and gives a step of 0. Later steps can be
    // negative when the clock is set back, which SPRAY_Update handles.
    const float dt = s_system->haveClock ? float(now - s_system->lastClock) / rate : 0;
    s_system->lastClock = now;
    s_system->haveClock = true;
    SPRAY_Update(dt);
}

void CHRSpray::Render() {
    if (!s_system || !s_draw || Count() == 0)
        return;
    const SpraySystem& s = *s_system;
    const SprayPreset& p = s.presets[s.preset];
    // Quads face the camera: its right and up axes span them.
    CRenderViewPort* vp = CRender::GetCurrentViewPort();
    CFVector3 right(1, 0, 0), up(0, 1, 0);
    if (const CRenderCamera* camera = vp ? vp->GetCamera() : nullptr) {
        // Rows 0 and 1 of the camera's transform are its right and up axes; normalizing keeps any
        // scale in them out of the particle size.
        const CFMatrix4& m = camera->GetTransform();
        right = CFVector3(m.m[0][0], m.m[0][1], m.m[0][2]);
        up = CFVector3(m.m[1][0], m.m[1][1], m.m[1][2]);
        right.Normalize();
        up.Normalize();
    }
    // These buffers are shared by all calls, so Render must not run on two threads at once.
    static CFVector3 positions[kDrawBatch * 4];
    static std::uint32_t colours[kDrawBatch * 4];
    static int quads[kDrawBatch * 4];
    int n = 0;
    // Draws what has gathered and starts the batch again, so 1200 particles go out as 512, 512 and
    // 176. With nothing gathered it draws nothing.
    auto flush = [&] {
        if (n > 0)
            CRender::DrawQuadList(n, quads, positions, n * 4, colours, nullptr);
        n = 0;
    };
    // Both states are popped in reverse order at the end; a return between here and there would
    // leave them pushed.
    RENDERSTATE_Push(0, 0);
    RENDERSTATE_Push(2, 1);
    for (int m = 0, i = s.tail; m < s.count; ++m, i = (i + 1) % kSprayBursts) {
        const SprayBurst& b = s.ring[i];
        const float t = b.age;
        // Each burst's particles keep the size of a point on the screen.
        const float half = PointHalfSide(vp, b.heel);
        const CFVector3 r(right.x * half, right.y * half, right.z * half);
        // The quad stands on its point, so the ice does not cut its lower half.
        const CFVector3 u(up.x * half * 2, up.y * half * 2, up.z * half * 2);
        // The colour is packed with alpha in the top byte, then red, green and blue. An alpha of
        // 255 fading at -637.5 a second is 127 at age 0.2.
        std::uint32_t colour = std::uint32_t(Byte(p.colour[3] + b.fade * t)) << 24;
        for (int c = 0; c < 3; ++c)
            colour |= std::uint32_t(Byte(p.colour[c] + p.colourChange * t)) << (16 - 8 * c);
        for (int k = 0; k < b.count; ++k) {
            // The index uses the ring slot i, not the position m, so a burst keeps its jitter when
            // older ones expire. The factor 37 gives neighbouring bursts different stretches of
            // the table, and as a burst has at most 250 particles for 256 entries, no two in it
            // share one.
            const CFVector4& j = s.jitter[(i * 37 + k) % kJitter];
            const float w = j.w;
            CFVector3 at(b.heel.x + w * (b.tip.x - b.heel.x), b.heel.y + w * (b.tip.y - b.heel.y),
                         b.heel.z + w * (b.tip.z - b.heel.z));
            // The same w sets the starting point and the blend: at the tip a particle gets
            // travelA, at the heel travelB. The scatter is added on top, scaled by the burst's
            // size.
            const CFVector3 v(w * b.travelA.x + (1 - w) * b.travelB.x + b.size * j.x,
                              w * b.travelA.y + (1 - w) * b.travelB.y + b.size * j.y,
                              w * b.travelA.z + (1 - w) * b.travelB.z + b.size * j.z);
            at.x += t * v.x;
            // The position comes straight from the age, with no stored particle state, so a clock
            // running back replays the flight in reverse. Particles that would fall below the
            // floor lie on it.
            at.y = std::max(at.y + t * v.y - 0.5f * p.gravity * t * t, p.floor);
            at.z += t * v.z;
            CFVector3* q = &positions[n * 4];
            q[0] = CFVector3(at.x - r.x, at.y - r.y, at.z - r.z);
            q[1] = CFVector3(at.x + r.x, at.y + r.y, at.z + r.z);
            q[2] = CFVector3(at.x + r.x + u.x, at.y + r.y + u.y, at.z + r.z + u.z);
            q[3] = CFVector3(at.x - r.x + u.x, at.y - r.y + u.y, at.z - r.z + u.z);
            for (int c = 0; c < 4; ++c) {
                colours[n * 4 + c] = colour;
                quads[n * 4 + c] = n * 4 + c;
            }
            if (++n == kDrawBatch)
                flush();
        }
    }
    // The last batch is seldom exactly full; without this call its particles would be missing.
    flush();
    RENDERSTATE_Pop(2);
    RENDERSTATE_Pop(0);
}

// --- scratches -----------------------------------------------------------------
namespace {
constexpr int kScratchSide = 64;
constexpr std::uint16_t kScratchStep = 0x1000; // one alpha step
// Alpha is the top four bits of a pixel. Stopping here keeps another step from overflowing 16 bits
// and wrapping a fully marked cell back to clear.
constexpr std::uint16_t kScratchCap = 0xF000;
// The scratch base byte: 0 leaves the unmarked ice as it is.
constexpr int kScratchBase = 0;

struct ScratchState {
    CTexture* texture = nullptr;
    float xMin = -2064, xMax = 2064;
    float zMin = -4800, zMax = 4800;
    // Far enough from any clock key of zero or more that the first SCRATCH_Update marks at once.
    std::int32_t lastKey = -1000;
    bool dirty = false;
};
ScratchState s_scratch;

std::uint16_t* ScratchPixels() {
    SHAPE* shape = s_scratch.texture ? s_scratch.texture->GetShape() : nullptr;
    return shape ? reinterpret_cast<std::uint16_t*>(SHAPE_pixels(shape)) : nullptr;
}

// Reloads the texture only when a pixel has changed since the last upload.
void Upload() {
    if (s_scratch.texture && s_scratch.dirty)
        if (ZQGL::TAR* tar = s_scratch.texture->GetTAR())
            tar->Reload();
    s_scratch.dirty = false;
}
} // namespace

void SCRATCH_Init(float halfWidth) {
    // Releasing puts every field back to its default, so it has to come before the new bounds are
    // stored.
    SCRATCH_Release();
    s_scratch.xMin = -halfWidth;
    s_scratch.xMax = halfWidth;
    SHAPE* shape = SHAPE_create(kScratchSide, kScratchSide, 4444, 0, 0,
                                CRender::GetAllocator()->GetPoolFlags(), 0, 0);
    if (!shape)
        return;
    s_scratch.texture = new CTexture();
    if (!s_scratch.texture) {
        SHAPE_free(shape);
        return;
    }
    s_scratch.texture->InitFromShape(shape, "SCRT", true);
    SCRATCH_Reset();
}

void SCRATCH_Release() {
    delete s_scratch.texture;
    s_scratch = ScratchState();
}

void SCRATCH_Reset() {
    std::uint16_t* pixels = ScratchPixels();
    if (!pixels)
        return;
    // Full colour with zero alpha, 0x0FFF. Fifteen marks take a cell from there to 0xFFFF.
    const std::uint16_t value = std::uint16_t(((kScratchBase >> 4) << 12) | 0x0FFF);
    std::fill(pixels, pixels + kScratchSide * kScratchSide, value);
    s_scratch.lastKey = -1000;
    s_scratch.dirty = true;
    Upload();
}

void SCRATCH_Mark(float x, float z) {
    std::uint16_t* pixels = ScratchPixels();
    const ScratchState& s = s_scratch;
    // The upper bounds are excluded because they would map to column or row 64. With the default
    // bounds, x = 0 and z = 0 land in column 32, row 32, in a cell 64.5 units wide and 150 long.
    if (!pixels || !(x >= s.xMin && x < s.xMax && z >= s.zMin && z < s.zMax))
        return;
    const int column = int((x - s.xMin) / (s.xMax - s.xMin) * kScratchSide);
    const int row = int((z - s.zMin) / (s.zMax - s.zMin) * kScratchSide);
    // Rounding just below the upper bound could still give 64, so the indexes are checked again
    // before the write.
    if (column < 0 || column >= kScratchSide || row < 0 || row >= kScratchSide)
        return;
    std::uint16_t& p = pixels[row * kScratchSide + column];
    if (p < kScratchCap) {
        p = std::uint16_t(p + kScratchStep);
        s_scratch.dirty = true;
    }
}

void SCRATCH_Update() {
    if (!s_scratch.texture || CReplay::GetMode() > 1 || GAME_IsPlayStopped())
        return;
    const std::int32_t key = CLOCK_GetSecondsLeft() * 100 + CLOCK_GetTicks();
    // The difference is taken without its sign because the clock runs down. From 12 seconds and 20
    // ticks (1220) to 12 and 5 (1205) nothing is marked; at 11 and 25 (1125) it is. Outside play
    // this spacing is not applied.
    if (std::abs(key - s_scratch.lastKey) <= 25 && !CHRInterface::IsOutsidePlay())
        return;
    HockeyRenderScene* scene = RENDER_GetScene();
    CharacterRenderSystem* characters = scene ? scene->characters : nullptr;
    for (int i = 0; i < CharacterRenderSystem::kPlayers; ++i) {
        const PlayerObject* o = characters ? characters->players.Get(i) : nullptr;
        // The penalty box is off the ice; a figure outside the view still skates.
        if (o && o->renderState == 6)
            continue;
        // One mark per player, at the x and z of the figure's own position and not at each foot. A
        // player without a transform is passed over.
        if (const CFMatrix4* m = CHRInterface::GetActorTransform(i))
            SCRATCH_Mark(m->m[3][0], m->m[3][2]);
    }
    s_scratch.lastKey = key;
    Upload();
}

CTexture* SCRATCH_GetTexture() {
    return s_scratch.texture;
}

// An outside cell or a missing texture reads as 0, which differs from the 0x0FFF of unmarked ice.
std::uint16_t SCRATCH_GetPixel(int column, int row) {
    const std::uint16_t* pixels = ScratchPixels();
    if (!pixels || column < 0 || column >= kScratchSide || row < 0 || row >= kScratchSide)
        return 0;
    return pixels[row * kScratchSide + column];
}
