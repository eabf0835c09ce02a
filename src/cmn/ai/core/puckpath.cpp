/*
 * Predicts where the loose puck will be on each coming tick and how it bounces or slides on the
 * way. Simulate first steps the whole remaining span as if the ice had no edge, then tests the
 * straight line from start to end against twelve rink pieces. At a hit it works out the new
 * velocity, moves the slot offset on and calls itself with the ticks left, so the later run
 * overwrites the slots beyond the hit. Slots, offset, recursion count and last hit live in one
 * static state, so there is one prediction at a time, and readers see the result of the latest
 * Update.
 */
#include "cmn/ai/core/puckpath.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/rink.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"

namespace {
constexpr float kRest = 6.0f; // the puck's resting height
constexpr float kMouthHalfWidth = 170.0f;
constexpr float kNetRadius = 170.0f;
// The corner centres sit 960 in from the rink's half sizes and the straight boards 12 in, so a
// radius of 960 - 12 = 948 makes the arcs meet the boards without a step.
constexpr float kCornerRadius = 948.0f;
constexpr float kCircleSlack = 0.01f;
// The count is compared before it is raised, so counts 0 to 20 run: 21 passes at most for one
// Update.
constexpr int kMaxRecursions = 20;
// Until the puck trajectory's ice drag lands, its slowing factor on the ice.
constexpr float kIceDrag = -1.0f;

struct State {
    CPuckPath::Hit hit;
    std::int32_t recursions = 0;
    std::int32_t offset = 0;
    CFVector3 path[CPuckPath::kSlots] = {};
} s_path;

// Rounds to the nearest whole number, with exact halves going towards zero: 2.5 gives 2, 2.6 gives
// 3 and -2.6 gives -3.
int Round(float x) {
    return x >= 0 ? static_cast<int>(x + 0.499999f) : -static_cast<int>(-x + 0.499999f);
}
float Sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}
float Dot(const CFVector3& a, const CFVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
CFVector3 Add(const CFVector3& a, const CFVector3& b, float k = 1.0f) {
    return CFVector3(a.x + b.x * k, a.y + b.y * k, a.z + b.z * k);
}
float Len2D(const CFVector3& v) {
    return MATH_sqrt(v.x * v.x + v.z * v.z);
}
// Slots outside the range are clamped, not dropped. With a span of 61, ticks 59 and 60 both land
// in slot 59 and the later one stays.
void Store(int slot, const CFVector3& p) {
    s_path.path[slot < CPuckPath::kSlots - 1 ? (slot < 0 ? 0 : slot) : CPuckPath::kSlots - 1] = p;
}
// A vector shorter than 0.01 is replaced by the diagonal, so there is a direction to normalise
// even for zero input.
CFVector3 Unit(CFVector3 v) {
    if (Dot(v, v) < 0.0001f)
        v = CFVector3(1, 1, 1);
    v.Normalize();
    return v;
}

enum class Kind { Mouth, Net, EndBoards, SideBoards, Corner };
struct Piece {
    Kind kind;
    // For the mouth and end boards, a is the z of the line and b the half width in x; for the side
    // boards, a is the x and b the half length in z.
    float a, b; // line coordinate and range, or the circle's centre x and z
};

// The twelve pieces in their test order.
int Pieces(Piece out[12]) {
    // The order decides the result: Simulate takes the first piece that passes its tests, not the
    // one with the smallest t. Mouths and nets therefore come before the boards behind them.
    const RinkDimensions& r = AIARENA_Get();
    const float g = r.goalline, cx = r.halfwidth - 960.0f, cz = r.halflength - 960.0f;
    int n = 0;
    out[n++] = {Kind::Mouth, g, kMouthHalfWidth};
    out[n++] = {Kind::Mouth, -g, kMouthHalfWidth};
    out[n++] = {Kind::Net, 0, g};
    out[n++] = {Kind::Net, 0, -g};
    out[n++] = {Kind::EndBoards, r.halflength - 12.0f, cx};
    out[n++] = {Kind::EndBoards, -(r.halflength - 12.0f), cx};
    out[n++] = {Kind::SideBoards, r.halfwidth - 12.0f, cz};
    out[n++] = {Kind::SideBoards, -(r.halfwidth - 12.0f), cz};
    out[n++] = {Kind::Corner, cx, cz};
    out[n++] = {Kind::Corner, -cx, cz};
    out[n++] = {Kind::Corner, cx, -cz};
    out[n++] = {Kind::Corner, -cx, -cz};
    return n;
}

// Crossing and intersection parameter of S -> E; false when none.
bool Cross(const Piece& p, const CFVector3& S, const CFVector3& E, float* t) {
    switch (p.kind) {
    case Kind::Mouth:
        // The end must lie strictly beyond the line while the start may lie on it, so E.z and S.z
        // differ and the division below cannot be by zero.
        if (!(p.a > 0 ? S.z <= p.a && p.a < E.z : S.z >= p.a && p.a > E.z))
            return false;
        *t = (p.a - S.z) / (E.z - S.z);
        return true;
    case Kind::EndBoards:
        if (!(p.a > 0 ? E.z > p.a : E.z < p.a) || E.z == S.z)
            return false;
        *t = (p.a - S.z) / (E.z - S.z);
        return true;
    case Kind::SideBoards:
        if (!(p.a > 0 ? E.x > p.a : E.x < p.a) || E.x == S.x)
            return false;
        *t = (p.a - S.x) / (E.x - S.x);
        return true;
    case Kind::Net:
    case Kind::Corner: {
        const CFVector3 c(p.a, 0, p.b);
        const float r = (p.kind == Kind::Net ? kNetRadius : kCornerRadius) + kCircleSlack;
        const CFVector3 s(S.x - c.x, 0, S.z - c.z), e(E.x - c.x, 0, E.z - c.z);
        // A path that ends inside the corner's circle has not reached the round boards.
        if (p.kind == Kind::Corner && Len2D(e) <= r)
            return false;
        AICircleHit h1{}, h2{};
        const int hits = AIUTIL_SegmentCircle(s, e, r, &h1, &h2);
        if (hits == 0)
            return false;
        // The net is entered; the corner's circle is left.
        *t = p.kind == Kind::Corner && hits == 2 ? h2.t : h1.t;
        return true;
    }
    }
    return false;
}

CFVector3 Normal(const Piece& p, const CFVector3& P) {
    switch (p.kind) {
    case Kind::Mouth:
    case Kind::EndBoards:
        return CFVector3(0, 0, -Sign(p.a));
    case Kind::SideBoards:
        return CFVector3(-Sign(p.a), 0, 0);
    case Kind::Net:
        return Unit(CFVector3(P.x - p.a, 0, P.z - p.b));
    case Kind::Corner:
        return Unit(CFVector3(p.a - P.x, 0, p.b - P.z));
    }
    return CFVector3(0, 0, 0);
}

// Tells whether the crossing point lies on the real extent of the piece and the puck is heading
// into it. Only signs and directions of V matter, so the velocity at the end of the span serves.
bool InRange(const Piece& p, const CFVector3& P, const CFVector3& V) {
    switch (p.kind) {
    case Kind::Mouth:
        return P.x >= -p.b && P.x <= p.b && Sign(V.z) == Sign(p.a);
    case Kind::Net:
        // Just the half of the circle behind the goal line counts as net; the front is left to the
        // mouth.
        return P.z * Sign(p.b) > AIARENA_Get().goalline && Dot(V, Normal(p, P)) < 0;
    case Kind::EndBoards:
        return P.x >= -p.b && P.x <= p.b && Sign(V.z) == Sign(p.a);
    case Kind::SideBoards:
        return P.z >= -p.b && P.z < p.b && Sign(V.x) == Sign(p.a);
    case Kind::Corner: {
        const float sx = Sign(p.a), sz = Sign(p.b);
        // Offsets are mirrored so that positive means outward in both axes. Only the outward
        // quarter of the circle is board, and at its seams the puck must be moving into the
        // quarter.
        const float dx = (P.x - p.a) * sx, dz = (P.z - p.b) * sz;
        if (dx < -kCircleSlack || dz < -kCircleSlack)
            return false;
        if (dx <= kCircleSlack && V.x * sx <= 0)
            return false;
        if (dz <= kCircleSlack && V.z * sz <= 0)
            return false;
        return V.x * (P.x - p.a) + V.z * (P.z - p.b) > 0;
    }
    }
    return false;
}

// The fall rate is positive and subtracted here: from 50 with rise 10 and rate 4, two ticks give
// 50 + 20 - 8 = 62. The result stops at the ice.
float HeightAt(float y0, float vy0, float t, float g) {
    const float y = y0 + vy0 * t - g * t * t / 2.0f;
    return y > 0 ? y : 0.0f;
}

// The puck follows the round boards of a corner.
void Ride(const Piece& p, CFVector3* pos, CFVector3* vel, float* span) {
    const CFVector3 c(p.a, 0, p.b);
    const float r = kCornerRadius;
    const CFVector3& tv = s_path.hit.tangential;
    const float speed = s_path.hit.tangentialSpeed;
    // Angles run from +z towards +x, hence sine gives x and cosine gives z below.
    const float theta0 = CAngle(MATH_atan2(pos->x - c.x, pos->z - c.z)).value;
    float end;
    if ((c.z >= 0) != (tv.z > 0))
        end = c.x >= 0 ? 0.0f : kAnglePi;
    else
        end = c.z >= 0 ? kAnglePi / 2 : 3 * kAnglePi / 2;
    const float w = CAngle(speed / (r * 1.57f)).value;
    const float o = theta0 > end && !(theta0 >= 3 * kAnglePi / 2 && end == 0) ? -1.0f : 1.0f;
    float n = w > 0 ? (end - theta0) / w : *span;
    n = n < 0 ? -n : n;
    if (n > *span)
        n = *span;
    for (int i = 0; static_cast<float>(i + 1) < n; ++i) {
        const float th = theta0 + o * w * static_cast<float>(i);
        Store(s_path.offset + i, CFVector3(c.x + r * MATH_sin(th), 0, c.z + r * MATH_cos(th)));
    }
    // The offset is left at the first slot the loop did not fill. With n = 5 it writes four slots
    // and moves on by 4, and the next Simulate continues there.
    s_path.offset += Round(n - 1);
    *span -= n;
    const float thn = theta0 + o * w * n;
    const float sn = MATH_sin(thn), cn = MATH_cos(thn);
    *pos = CFVector3(c.x + r * sn, 0, c.z + r * cn);
    const float ex = tv.x < 0 ? -1.0f : 1.0f, ez = tv.z < 0 ? -1.0f : 1.0f;
    *vel = CFVector3(speed * (sn < 0 ? -sn : sn) * ex, 0, speed * (cn < 0 ? -cn : cn) * ez);
}
} // namespace

// Slots and the last hit are not reset, so a short span leaves older predictions in the slots it
// does not reach.
void CPuckPath::Update(const float position[3], const float velocity[3], float span) {
    s_path.recursions = 0;
    s_path.offset = 0;
    Simulate(CFVector3(position[0], position[1], position[2]),
             CFVector3(velocity[0], velocity[1], velocity[2]), span);
}

void CPuckPath::Simulate(CFVector3 p0, CFVector3 v, float span) {
    if (span < 0.00001f)
        return;
    if (s_path.recursions++ > kMaxRecursions)
        return;
    const AITuning& tune = AI_GetTuning();
    const float g = tune.PuckFallRate;
    const float y0 = p0.y, vy0 = v.y;
    // Horizontal motion is kept at y 0 and the height is tracked apart, so the rink tests are
    // purely two-dimensional.
    const CFVector3 start(p0.x, 0, p0.z), v0(v.x, 0, v.z);
    CFVector3 pos = start, vel = v0;
    float s = Len2D(vel);
    float height = y0;
    for (int t = 0; static_cast<float>(t) < span; ++t) {
        Store(s_path.offset + t, CFVector3(pos.x, height, pos.z));
        pos = Add(pos, vel);
        // In the air the puck falls and keeps its horizontal speed; on the ice it slows. With
        // IceFriction 2, a speed of 50 becomes 50 - 50 * 0.01 * 2 = 49 after one tick.
        if (height > kRest) {
            height = HeightAt(y0, vy0, static_cast<float>(t + 1), g);
        } else {
            height = kRest;
            const float ns = s + s * 0.01f * kIceDrag * tune.IceFriction;
            if (s > 0.00001f)
                vel = CFVector3(vel.x * ns / s, 0, vel.z * ns / s);
            s = ns;
        }
    }
    if (Len2D(v0) < 0.00001f)
        return;
    Piece pieces[12];
    const int count = Pieces(pieces);
    for (int i = 0; i < count; ++i) {
        const Piece& p = pieces[i];
        float t = 0;
        if (!Cross(p, start, pos, &t))
            continue;
        const CFVector3 at = Add(start, Add(pos, start, -1.0f), t);
        if (!InRange(p, at, vel) || t < 0 || t > 1)
            continue;
        Hit& h = s_path.hit;
        // The speed at the hit is interpolated between the start and end velocities, as the drag
        // acted for only part of the span.
        const CFVector3 vhit = Add(v0, Add(vel, v0, -1.0f), t);
        h.point = at;
        h.normal = Normal(p, at);
        const float vn = Dot(vhit, h.normal);
        h.normalSpeed = -vn;
        // Splits the velocity at the boundary. With (3, 0, 4) against normal (0, 0, -1), vn is -4,
        // normalSpeed 4 and the tangential part (3, 0, 0).
        h.tangential = Add(vhit, h.normal, -vn);
        h.tangentialSpeed = Len2D(h.tangential);
        h.time = t * span;
        CFVector3 next = at, nv;
        // The remaining run is measured from the hit: span 61 and t 0.25 give time 15.25, an
        // offset 15 further and 45.75 ticks left.
        span -= h.time;
        s_path.offset += Round(h.time);
        // In a corner the puck rides the boards unless it hits them at least four times as fast as
        // it slides: sliding 10 and hitting 30 still rides.
        if (p.kind == Kind::Corner && 4.0f * h.tangentialSpeed > h.normalSpeed) {
            Ride(p, &next, &nv, &span);
        } else {
            nv = Add(CFVector3(h.tangential.x * tune.BoardFriction, 0,
                               h.tangential.z * tune.BoardFriction),
                     h.normal, tune.BoardRestitution * h.normalSpeed);
        }
        // Two small steps, off the boundary and along the new velocity, keep the next pass from
        // starting on the piece just hit.
        next = Add(next, Unit(h.normal), 0.1f);
        next = Add(next, Unit(nv), 0.1f);
        next.y = HeightAt(y0, vy0, h.time, g);
        // A rising puck loses half its starting rise at a hit; a falling one keeps its starting
        // vertical speed.
        nv.y = vy0 > 0 ? vy0 / 2 : vy0;
        Simulate(next, nv, span);
        return;
    }
}

CFVector3 CPuckPath::GetPosition(int n, bool keepHeight) {
    const RinkDimensions& r = AIARENA_Get();
    CFVector3 p = s_path.path[n < 0 ? 0 : (n > kSlots - 1 ? kSlots - 1 : n)];
    // Predictions may run beyond the boards, so they are held to within 2400 of the rink's half
    // sizes.
    const float mx = r.halfwidth + 2400.0f, mz = r.halflength + 2400.0f;
    p.x = p.x < -mx ? -mx : (p.x > mx ? mx : p.x);
    p.z = p.z < -mz ? -mz : (p.z > mz ? mz : p.z);
    if (!keepHeight)
        p.y = 0;
    return p;
}

const CPuckPath::Hit& CPuckPath::LastHit() {
    return s_path.hit;
}

// Counts passes, not hits: a path without a hit gives 1, and a span too short to simulate gives 0.
std::int32_t CPuckPath::Recursions() {
    return s_path.recursions;
}

void CPuckPath::Clear() {
    s_path = State();
}
