/*
 * Moves the puck through one tick at a time and gives its target a rotation to draw. StepFlight
 * copies the motion, runs it through Fly together with the live orientation state, and writes
 * position and velocity back. Fly is const and works only on what it is handed, so Interpolate can
 * run the same flight on copies to draw ahead of the last tick. Sliding, spinning and righting
 * each advance by a given share of a tick, which lets Fly cut a tick at every ice bounce. Gravity
 * and the ice constants must be set from outside after a Reset before the puck falls or slows.
 */
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/fieldtable.h"

#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/trig.h"

#include <new>
#include <vector>

namespace {
constexpr float kRightingPerTick = 25.0f * kAngleDegree;
constexpr int kMaxBounces = 32; // ice bounces within one tick

float absf(float v) {
    return v < 0 ? -v : v;
}

// q v q* for a unit quaternion.
CFVector3 rotate(const CFQuaternion& q, const CFVector3& v) {
    // Computes v + s t + u x t with t = 2 (u x v), which is a pure rotation only while q has unit
    // length; that is why the quaternions built below are normalized before use.
    const CFVector3 u(q.x, q.y, q.z);
    const float s = q.w;
    const CFVector3 t(2 * (u.y * v.z - u.z * v.y), 2 * (u.z * v.x - u.x * v.z),
                      2 * (u.x * v.y - u.y * v.x));
    return {v.x + s * t.x + (u.y * t.z - u.z * t.y), v.y + s * t.y + (u.z * t.x - u.x * t.z),
            v.z + s * t.z + (u.x * t.y - u.y * t.x)};
}

// The axis must already have unit length: SettleFlat normalizes its own, and Spin's (sin, 0, cos)
// has it by construction.
CFQuaternion axisAngle(const CFVector3& axis, float angle) {
    const float s = MATH_sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, MATH_cos(angle * 0.5f)};
}

CAngle wrapRate(float v) {
    return CAngle(v);
}
} // namespace

CPuckTrajectory::CPuckTrajectory(std::int32_t h, CTimeSource* c) : CAITrajectory(h, c) {
    classes = kClass;
    SetName("PUCKTRJ");
    BuildTables();
    // Virtual calls made from a constructor or destructor stop at this class, so a further
    // override of Reset or the field table methods would not run here.
    Reset();
    CreateFieldTable();
}

CPuckTrajectory::~CPuckTrajectory() {
    DestroyFieldTable();
}

void CPuckTrajectory::BuildTables() {
    // AddPoint appends, so a second build would put each point into the tables twice.
    if (tablesBuilt)
        return;
    wobbleTiltTable.AddPoint(100.0f, 5.0f * kAngleDegree);
    wobbleTiltTable.AddPoint(256.0f, 2.5f * kAngleDegree);
    wobbleRateTable.AddPoint(100.0f, 35.0f * kAngleDegree);
    wobbleRateTable.AddPoint(256.0f, 75.0f * kAngleDegree);
    flipRateTable.AddPoint(0.0f, 0.0f);
    flipRateTable.AddPoint(150.0f, 70.0f * kAngleDegree);
    tablesBuilt = 1;
}

void CPuckTrajectory::CreateFieldTable() {
    if (puckFieldTable)
        return;
    // When the allocation fails the pointer stays null, and Describe then visits the base's fields
    // alone.
    puckFieldTable = new (std::nothrow) FieldTableReg;
    if (!puckFieldTable)
        return;
    FieldTableBuilder d(this);
    // Walked as the base trajectory's fields are.
    constexpr std::uint32_t kMask = FIELD_WHOLE_ONLY | 1u << 2;
    d.Add(&gravity, FIELD_FLOAT, kMask);
    d.Add(&iceFriction, FIELD_FLOAT, kMask);
    d.Add(&iceDrag, FIELD_FLOAT, kMask);
    d.Add(&iceRestitution, FIELD_FLOAT, kMask);
    d.Add(&halfWidth, FIELD_FLOAT, kMask);
    d.Add(&halfThickness, FIELD_FLOAT, kMask);
    d.Add(&contactWeight, FIELD_FLOAT, kMask);
    d.Add(&savedVisibility, FIELD_INT, kMask);
    // Member by member: the record's tail padding is not state.
    d.Add(&state.orientation, FIELD_BLOCK, kMask);
    d.Add(&state.previous, FIELD_BLOCK, kMask);
    d.Add(&state.base, FIELD_BLOCK, kMask);
    d.Add(&state.spin, FIELD_VECTOR3, kMask);
    d.Add(&state.wobblePhase, FIELD_ANGLE, kMask);
    d.Add(&state.wobbleRate, FIELD_ANGLE, kMask);
    d.Add(&state.wobbleTilt, FIELD_ANGLE, kMask);
    d.Add(&state.extent, FIELD_VECTOR3, kMask);
    d.Add(&state.previousExtent, FIELD_VECTOR3, kMask);
    d.Add(&state.onIce, FIELD_CHAR, kMask);
    d.Add(&state.bounced, FIELD_CHAR, kMask);
    d.Add(&tablesBuilt, FIELD_CHAR, kMask);
    d.Add(&contactPoint, FIELD_VECTOR3, kMask);
    FIELDTABLE_Register(puckFieldTable, d);
}

void CPuckTrajectory::DestroyFieldTable() {
    if (puckFieldTable) {
        // Taken out of the registry before the delete, so that no registered table is a freed one.
        // The null pointer makes a repeated call skip this part.
        FIELDTABLE_Unregister(puckFieldTable);
        delete puckFieldTable;
        puckFieldTable = nullptr;
    }
    CAITrajectory::DestroyFieldTable();
}

void CPuckTrajectory::Describe(CStateVisitor* visitor) {
    CAITrajectory::Describe(visitor);
    if (!visitor || !puckFieldTable)
        return;
    visitor->PushObject("CPuckTrajectory", this);
    visitor->Visit(puckFieldTable);
    visitor->PopObject();
}

void CPuckTrajectory::Init() {
    CAITrajectory::Init();
    SetName("PUCKTRJ");
    state = Orientation{};
    halfWidth = 12.0f;
    halfThickness = 4.0f;
}

void CPuckTrajectory::BeginStep() {
    CAITrajectory::BeginStep();
    // Back to the value Reset gives, so a weight from the previous step does not carry over.
    contactWeight = -1.0f;
}

void CPuckTrajectory::Reset() {
    CAITrajectory::Reset();
    SetPositionVec(CFVector3(0, 0, 0));
    SetVelocity(CFVector3(0, 0, 0));
    // With zero gravity Fly never brings the puck down, and with zero friction Slide keeps its
    // speed, so both hold until the real constants are set.
    gravity = 0;
    iceFriction = 0;
    iceDrag = -0.3f;
    iceRestitution = 0;
    savedVisibility = 0;
    state.wobblePhase = state.wobbleRate = state.wobbleTilt = CAngle(0.0f);
    SettleFlat(1.0f, state);
    contactPoint = CFVector3(0, 0, 0);
    contactWeight = -1.0f;
}

void CPuckTrajectory::WriteFacing() {
    if (!trajectory)
        return;
    trajectory->q = state.orientation;
    trajectory->changed = 0;
}

// Uses the rotation WriteFacing stored in the target, so the facing must be written first for the
// matrix to show this tick's orientation.
void CPuckTrajectory::WriteMatrix() {
    if (trajectory)
        WriteOutput(trajectory->q, position);
}

// u counts ticks from the last one: 0 draws it as it stands, negative values go back at most one
// tick, and values above 1 fly on for at most four. Only the drawn output is written.
void CPuckTrajectory::Interpolate(float u) {
    if (!(active & 0xFF) || !trajectory)
        return;
    CFVector3 at = position;
    CFQuaternion q = trajectory->q;
    if (u > 1) {
        // A copy flies on from the last tick; nothing of the puck moves.
        Motion m{position, velocity, speed, heading};
        Orientation o = state;
        Fly(u < 4 ? u : 4, m, o);
        at = m.position;
        q = o.orientation;
    } else if (u != 0) {
        if (u < -1)
            u = -1;
        // Behind the last tick back toward the one before; up to a tick
        // ahead on along the same step.
        const CFVector3& from = u < 0 ? position : previousPosition;
        // Both cases come to position + step x u. With 100 the tick before and 110 now, u = -0.5
        // gives 110 - 5 = 105, and u = 0.5 gives 100 + 10 x 1.5 = 115.
        const float k = u < 0 ? u : u + 1;
        at = CFVector3(from.x + (position.x - previousPosition.x) * k,
                       from.y + (position.y - previousPosition.y) * k,
                       from.z + (position.z - previousPosition.z) * k);
        // The target's rotations of the last two ticks: the orientation
        // state's previous one is only renewed by flight steps.
        q.Slerp(trajectory->prevQ, trajectory->q, u + 1);
        q.Normalize();
    }
    WriteOutput(q, at);
}

void CPuckTrajectory::SetIceDrag(float seconds, float periodLength) {
    (void)periodLength;
    // 1200 seconds give -0.3, 600 give -0.35 and 0 give -0.4, so the drag grows as the seconds
    // count down.
    iceDrag = -0.3f - 0.1f * (1.0f - seconds / 1200.0f);
}

// Adds up how far each turned half axis reaches along each world axis. Flat gives a height of 4,
// standing on edge 12, and tilted by 45 degrees 0.707 x (4 + 12), about 11.3. The y value is the
// height at which Fly lets the puck's centre rest.
CFVector3 CPuckTrajectory::Extent(const CFQuaternion& q) {
    const CFVector3 ax = rotate(q, CFVector3(1, 0, 0));
    const CFVector3 ay = rotate(q, CFVector3(0, 1, 0));
    const CFVector3 az = rotate(q, CFVector3(0, 0, 1));
    constexpr float hx = 12.0f, hy = 4.0f, hz = 12.0f;
    return {absf(ax.x) * hx + absf(ay.x) * hy + absf(az.x) * hz,
            absf(ax.y) * hx + absf(ay.y) * hy + absf(az.y) * hz,
            absf(ax.z) * hx + absf(ay.z) * hy + absf(az.z) * hz};
}

void CPuckTrajectory::SettleFlat(float t, Orientation& o) {
    const CFVector3 up = rotate(o.orientation, CFVector3(0, 1, 0));
    // The nearer face goes down, so the turn is never more than 90 degrees and a puck lying upside
    // down stays so.
    const CFVector3 target(0, up.y >= 0 ? 1.0f : -1.0f, 0);
    // The axis of the turn from up to the target: (up x target).
    CFVector3 axis(up.y * target.z - up.z * target.y, up.z * target.x - up.x * target.z,
                   up.x * target.y - up.y * target.x);
    const float sinAngle = axis.Normalize();
    float cosAngle = up.x * target.x + up.y * target.y + up.z * target.z;
    if (cosAngle > 1)
        cosAngle = 1;
    float angle = MATH_atan2(sinAngle, cosAngle);
    // A puck tilted by 60 degrees is at 35 after one tick, at 10 after two and flat after the
    // third.
    const float limit = kRightingPerTick * t;
    if (angle > limit)
        angle = limit;
    CFQuaternion q = o.orientation;
    // An already flat puck gives a zero cross product and so no axis to turn about.
    if (sinAngle > 0 && angle > 0) {
        CFQuaternion::Multiply(q, o.orientation, axisAngle(axis, angle));
        q.Normalize();
    }
    // The base takes over the drawn orientation, so a later Spin goes on from what was shown
    // without a jump.
    o.orientation = o.base = q;
    o.spin = CFVector3(0, 0, 0);
    o.wobblePhase = o.wobbleRate = o.wobbleTilt = CAngle(0.0f);
    o.extent = Extent(o.orientation);
}

void CPuckTrajectory::Spin(float t, Orientation& o) {
    const CFQuaternion w(o.spin.x, o.spin.y, o.spin.z, 0);
    CFQuaternion d;
    CFQuaternion::Multiply(d, o.base, w); // w (x) base
    // One first-order step of the rotation, b + t/2 (w x b) as a quaternion product. The step
    // lengthens the quaternion slightly, hence the normalizing.
    CFQuaternion b(o.base.x + 0.5f * t * d.x, o.base.y + 0.5f * t * d.y, o.base.z + 0.5f * t * d.z,
                   o.base.w + 0.5f * t * d.w);
    b.Normalize();
    o.base = b;
    o.wobblePhase = CAngle(o.wobblePhase.value + o.wobbleRate.value * t);
    const float phase = o.wobblePhase.value;
    // The tilt is applied to a copy of the base and never stored in it, so the wobble circles
    // around the spin and does not add up from tick to tick.
    const CFQuaternion wobble =
        axisAngle(CFVector3(MATH_sin(phase), 0, MATH_cos(phase)), o.wobbleTilt.value);
    CFQuaternion q;
    CFQuaternion::Multiply(q, wobble, o.base); // base (x) wobble
    q.Normalize();
    o.orientation = q;
    o.extent = Extent(o.orientation);
}

// Moves the puck horizontally for t ticks along its heading; the height is left to Fly. In the air
// the speed stays as it is.
void CPuckTrajectory::Slide(float t, Motion& m, const Orientation& o) const {
    const float s = m.speed;
    if (s <= 0) {
        m.speed = 0;
        m.velocity.x = m.velocity.z = 0;
        return;
    }
    const float sh = MATH_sin(m.heading.value), ch = MATH_cos(m.heading.value);
    if (!o.onIce) {
        m.position.x += s * t * sh;
        m.position.z += s * t * ch;
        return;
    }
    // The deceleration is proportional to the speed at the start. At speed 40 with drag -0.3 and
    // friction 10 it is -1.2, so one tick ends at 38.8 after covering (40 - 0.6) x 1 = 39.4.
    const float a = s * 0.01f * iceDrag * iceFriction;
    float moved = t;
    float after = s;
    // Without a deceleration (ice not yet set up) the puck keeps its speed.
    if (a < 0) {
        const float stop = -s / a;
        // The puck stops within this time: it covers only the distance up to the stop, since a
        // longer deceleration would push it backwards.
        if (stop <= t) {
            moved = stop;
            after = 0;
        } else {
            after = s + a * t;
        }
    }
    const float d = (s + (a < 0 ? a : 0) * moved * 0.5f) * moved;
    m.position.x += d * sh;
    m.position.z += d * ch;
    m.speed = after;
    m.velocity.x = after * sh;
    m.velocity.z = after * ch;
}

void CPuckTrajectory::Fly(float T, Motion& m, Orientation& o) const {
    o.previous = o.orientation;
    o.previousExtent = Extent(o.previous);
    o.extent = Extent(o.orientation);
    o.bounced = 0;
    // The rest height is fixed for the whole call from the tilt at its start, though Spin and
    // SettleFlat change the extent on the way.
    const float F = o.extent.y;
    float& y = m.position.y;
    float& vy = m.velocity.y;
    const float g = gravity;
    // Nearly at rest on the ice: sliding and righting replace the bounce, which would otherwise
    // make a lying puck jitter under gravity.
    if (absf(vy) < 10 && y < F + 1 && o.onIce) {
        Slide(T, m, o);
        SettleFlat(T, o);
        y = F;
        return;
    }
    float y1 = y + (vy + g * T / 2) * T;
    if (y1 >= F || g >= 0) {
        // Without gravity nothing falls back to the ice.
        o.onIce = y1 >= F ? 0 : o.onIce;
        Slide(T, m, o);
        Spin(T, o);
        y = y1 < F ? F : y1;
        vy += g * T;
        return;
    }
    o.bounced = 1;
    // The time it takes to come down to F, where the bounce puts it: timed
    // to the ice surface instead, a puck standing on its edge (F near 12)
    // was held at F while its fall speed grew tick after tick, then thrown
    // up by it and hopped on the whole length of the rink.
    const float r = vy / g;
    float disc = r * r - 2 * (y - F) / g;
    // Negative when the centre starts below F, as after a tilt has raised the rest height; the
    // square root needs the clamp.
    if (disc < 0)
        disc = 0;
    // The later root of y + vy t + g t^2 / 2 = F. With y 4 above F, vy 0 and g -32 it is
    // sqrt(0.25) = 0.5 ticks, and the puck lands at vy -16.
    float t = -r + MATH_sqrt(disc);
    if (t >= T) {
        o.onIce = 0;
        Slide(T, m, o);
        Spin(T, o);
        y = F;
        vy += g * T;
        return;
    }
    // Each bounce takes a share of the tick; a damaged state whose bounces
    // take nothing stops after a bounded number.
    for (int bounces = 0; t < T && bounces < kMaxBounces; ++bounces) {
        Slide(t, m, o);
        Spin(t, o);
        vy += g * t;
        y = F;
        T -= t;
        // An impact slower than 10 ends the bouncing, and the rest of the tick is spent sliding
        // and settling.
        if (vy >= -10) {
            o.onIce = 1;
            vy = 0;
            Slide(T, m, o);
            SettleFlat(T, o);
            y = F;
            return;
        }
        vy = -iceRestitution * vy;
        y1 = F + (vy + g * T / 2) * T;
        // The time until the puck is back at F. Going on from a landing at -16 with restitution
        // 0.5, it rises at 8 and needs 2 x 8 / 32 = 0.5 ticks.
        t = -2 * vy / g;
        o.onIce = y1 >= F ? 1 : 0;
    }
    Slide(T, m, o);
    Spin(T, o);
    y = y1 < F ? F : y1;
    vy += g * T;
}

void CPuckTrajectory::StepFlight() {
    Motion m{position, velocity, speed, heading};
    // Fly turns the live state in place but moves only the copied motion. Its speed and heading
    // are not copied back; they follow from SetVelocity.
    Fly(1.0f, m, state);
    SetPositionVec(m.position);
    SetVelocity(m.velocity);
}

// Tumbling needs a speed of at least 10 or a height of at least 4. A bounce that is not flat and
// is faster than tumbleSpeedLimit rights the puck instead.
void CPuckTrajectory::UpdateTumble(bool flatBounce) {
    const float s = speed;
    if ((s >= 10 || position.y >= 4) && !(!flatBounce && s > tumbleSpeedLimit)) {
        const float f = flipRateTable.Evaluate(s);
        const float h = heading.value;
        // The axis is horizontal and at right angles to the heading (sin h, cos h), so the puck
        // flips end over end along its path: heading 0, toward +z, spins it about +x.
        state.spin = CFVector3(f * MATH_cos(h), 0, -f * MATH_sin(h));
        state.wobblePhase = CAngle(0.0f);
        state.wobbleRate = wrapRate(wobbleRateTable.Evaluate(s));
        state.wobbleTilt = CAngle(wobbleTiltTable.Evaluate(s));
        return;
    }
    SettleFlat(1.0f, state);
}
