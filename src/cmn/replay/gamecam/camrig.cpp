/*
 * Computes where a camera stands, where it looks and how wide it sees. RIG_SetupView turns a view
 * number into placement, constraint, angle limits and springs; RIG_Update then finds the target,
 * places and constrains the camera, steps the position and field of view, aims, limits the angles
 * and steps those too. The inputs (desired, fovIn, pitchIn, yawIn, rollIn) stay apart from the
 * smoothed channels, whose values become the output. Target points come through a replaceable
 * world object. The order inside RIG_Update matters, as its later steps use the camera and
 * distance found by the earlier ones.
 */
#include "cmn/replay/gamecam/camrig.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/rink.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/renderinit.h"
#include "cmn/replay/presentcam.h"
#include "lib/platform/math/matrix.h"
#include "lib/platform/math/random.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kMinHeight = 50.0f;
constexpr float kNeckHeight = 230.0f;     // an actor's neck above his feet, quarter inches
constexpr float kPuckOffsetRate = 4.0f;   // puck height offset, units per rig unit
constexpr float kFovDefault = 0.5235988f; // pi / 6

// ---------------------------------------------------------------------------
// Tuning data: the numeric view parameters. Units are quarter inches and
// radians; x runs across the rink, z along it, y up. The broadcast views
// 2-5 sit high beside the near boards and look across, so that the whole
// width of play stays in the picture while the camera slides along with it.
struct ViewTuning {
    float offset[3];
    float offset2[3]; // the second offsets (wide rink or ramp end)
    float boxMin[3], boxMax[3];
    float wideShift; // the box's x moves out by this on the wide rink
    float pitchCentre, pitchHalf, yawCentre, yawHalf;
    float zoneNear, zoneFar; // ramp depths of placement 9
    float carrierBase;       // lead towards the carrier's attack
    float position[3];       // fixed cameras 22-25
};
// clang-format off
constexpr ViewTuning kViews[27] = {
    /* 0  */ {},
    /* 1  */ {},
    /* 2  high broadcast */
    {{-3700, 2300, 0}, {-4060, 2300, 0}, {-4300, 1900, -3300}, {-3300, 2700, 3300}, -360,
     0.42f, 0.30f, kPi / 2, 0.95f, 0, 0, 250, {}},
    /* 3  low broadcast */
    {{-3100, 1500, 0}, {-3460, 1500, 0}, {-3700, 1200, -3500}, {-2800, 1900, 3500}, -360,
     0.36f, 0.30f, kPi / 2, 1.00f, 0, 0, 250, {}},
    /* 4  broadcast */
    {{-3400, 1900, 0}, {-3760, 1900, 0}, {-4000, 1500, -3400}, {-3000, 2300, 3400}, -360,
     0.40f, 0.30f, kPi / 2, 0.95f, 0, 0, 250, {}},
    /* 5  broadcast, rising at the ends */
    {{-3000, 1500, 0}, {-3360, 2000, -300}, {-3900, 1200, -3600}, {-2700, 2400, 3600}, -360,
     0.40f, 0.35f, kPi / 2, 1.05f, 2400, 4200, 200, {}},
    /* 6  */ {},
    /* 7  */ {},
    /* 8  */ {},
    /* 9  high end */
    {{0, 1500, -2600}, {0, 1500, -2600}, {-1800, 800, -7200}, {1800, 2600, 7200}, 0,
     0.55f, 0.35f, kPi, 1.20f, 0, 0, 0, {}},
    /* 10 */ {},
    /* 11 low end */
    {{0, 700, -1500}, {0, 700, -1500}, {-1900, 300, -7200}, {1900, 1600, 7200}, 0,
     0.30f, 0.30f, kPi, 1.30f, 0, 0, 0, {}},
    /* 12 */ {},
    /* 13 */ {},
    /* 14 */ {},
    /* 15 */ {},
    /* 16 */ {},
    /* 17 */ {},
    /* 18 overhead follow */
    {{0, 1300, -1300}, {0, 1700, -1100}, {}, {}, 0, kPi / 4, kPi / 4, kPi, kPi, 0, 0, 0, {}},
    /* 19 */
    {{0, 1300, -1300}, {0, 1700, -1100}, {}, {}, 0, kPi / 4, kPi / 4, 0, kPi, 0, 0, 0, {}},
    /* 20 */
    {{0, 1300, -1300}, {0, 1700, -1100}, {}, {}, 0, kPi / 4, kPi / 4, kPi, kPi, 0, 0, 0, {}},
    /* 21 */
    {{0, 1300, -1300}, {0, 1700, -1100}, {}, {}, 0, kPi / 4, kPi / 4, 0, kPi, 0, 0, 0, {}},
    /* 22 blimp over one end */
    {{}, {}, {}, {}, 0, 1.4726f, 0.09f, 0, kPi, 0, 0, 0, {0, 4400, 1800}},
    /* 23 */
    {{}, {}, {}, {}, 0, 1.4726f, 0.09f, kPi, kPi, 0, 0, 0, {0, 4400, -1800}},
    /* 24 goal cameras: low behind the nets, inside the end boards */
    {{}, {}, {}, {}, 0, 0.1848f, 0.1848f, kPi, 0.5f, 0, 0, 0, {0, 110, -4700}},
    /* 25 */
    {{}, {}, {}, {}, 0, 0.1848f, 0.1848f, 0, 0.5f, 0, 0, 0, {0, 110, 4700}},
    /* 26 */ {},
};
// clang-format on
constexpr float kStyle8Offset[3] = {0, 600, -1500};
// The two-actor shot: its depth turns square to the line between the pair.
constexpr float kShotOffset[3] = {0, 260, 900};

// ---------------------------------------------------------------------------

class DefaultWorld final : public IRigWorld {
public:
    bool TargetPoint(const CamRig& rig, int type, float out[3]) override {
        if (type == kTargetPuck || type == 8) {
            const tPuck* puck = PUCK_Get();
            if (!puck)
                return false;
            out[0] = puck->position[0];
            out[1] = puck->position[1] + rig.puckOffset;
            out[2] = puck->position[2];
            return true;
        }
        if (type == 1 || type == 2) {
            // The two nets are looked up as 44 and 45.
            const tNet* net = NET_Get(43 + type);
            if (!net)
                return false;
            std::copy(net->position, net->position + 3, out);
            return true;
        }
        if (type >= kTargetActorBase && type < kTargetTypes) {
            const CFMatrix4* m = CHRInterface::GetActorTransform(type - kTargetActorBase);
            if (!m)
                return false;
            // Row 3 of the transform holds the translation, here the actor's feet, so the neck
            // height is added to y.
            out[0] = m->m[3][0];
            out[1] = m->m[3][1] + kNeckHeight;
            out[2] = m->m[3][2];
            return true;
        }
        return false;
    }
    float RinkHalfWidth() override { return RENDER_RinkGeometry().boardHalfWidth; }
    bool WideRink() override { return AIARENA_IsWideRink(); }
    bool ActorOnIce(int handle) override {
        const Skater* s = SKATER_Get(handle);
        return s && s->place == 0;
    }
};

DefaultWorld gDefaultWorld;
// Not owned: a world given to RIG_SetWorld must stay alive until it is replaced. Null there brings
// the default back.
IRigWorld* gWorld = &gDefaultWorld;
bool gFreeLimits = false;

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

float WrapNear(float value, float target) {
    return RIG_WrapAngle(value, target);
}

bool FixedType(int type) {
    // RIG_UpdateTarget gives these types no look-ahead.
    return type >= 1 && type <= 8;
}

// The point of a target type; false leaves `out` as it was.
bool Point(const CamRig& rig, int type, float out[3]) {
    switch (type) {
    case 3:
        std::copy(rig.blendStart, rig.blendStart + 3, out);
        return true;
    case 4:
        std::copy(rig.blendStart2, rig.blendStart2 + 3, out);
        return true;
    case 5:
    case 6:
        // No point exists for these two, so the caller keeps whatever it put in `out`.
        return false;
    case 7:
    case -1:
        out[0] = out[1] = out[2] = 0; // centre ice
        return true;
    case 8:
        // An override point takes precedence; without one the type means the puck.
        if (const float* p = TASMOR_OverridePoint()) {
            std::copy(p, p + 3, out);
            return true;
        }
        return RIG_World().TargetPoint(rig, kTargetPuck, out);
    default:
        return RIG_World().TargetPoint(rig, type, out);
    }
}

void StepChannels(CamRig& rig, int first, int last, const float* targets, int mode, float s) {
    for (int i = first; i <= last; ++i) {
        RigChannel& c = rig.ch[i];
        // Only the rotations wrap; a position or field of view must not be shifted by full turns.
        const bool angle = i >= kChPitch && i <= kChRoll;
        RIG_StepChannel(c, targets[i - first], mode, s, angle);
    }
}

// The mirror of a view: the depth of the offset, the yaw centre.
void Mirror(CamRig& rig) {
    // A toggle, so a second call undoes the first. For view 9 the depth offset goes from -2600 to
    // 2600 and the yaw centre from pi to 2 pi, wrapped to 0, so the camera changes ends and still
    // faces the play.
    rig.wordA ^= RigA::kMirrored;
    rig.offset[2] = -rig.offset[2];
    rig.yawCentre = WrapNear(rig.yawCentre + kPi, 0);
}

void ApplyOffsets(CamRig& rig, const float o[3]) {
    std::copy(o, o + 3, rig.offset);
}

void ApplyBox(CamRig& rig, const ViewTuning& t, bool wide) {
    std::copy(t.boxMin, t.boxMin + 3, rig.boxMin);
    std::copy(t.boxMax, t.boxMax + 3, rig.boxMax);
    if (wide) {
        rig.boxMin[0] += t.wideShift;
        rig.boxMax[0] += t.wideShift;
    }
}

void ApplyLimits(CamRig& rig, const ViewTuning& t) {
    rig.pitchCentre = t.pitchCentre;
    rig.pitchHalf = t.pitchHalf;
    rig.yawCentre = t.yawCentre;
    rig.yawHalf = t.yawHalf;
}

void Place(CamRig& rig) {
    const float* T = rig.target;
    const float* O = rig.offset;
    float* P = rig.desired;
    switch (rig.Placement()) {
    case 1: {
        // Keeps the present direction from target to camera and changes only the distance, to
        // `orbit`.
        float d[3] = {rig.camera[0] - T[0], rig.camera[1] - T[1], rig.camera[2] - T[2]};
        float len = MATH_sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With no horizontal distance there is no usable direction. The replacement has length 1,
        // which also keeps the division below from dividing by zero.
        if (MATH_length2d(d[0], d[2]) < 1e-3f) { // straight above: along x
            d[0] = 1, d[1] = d[2] = 0, len = 1;
        }
        for (int i = 0; i < 3; ++i)
            P[i] = T[i] + d[i] / len * rig.orbit;
        break;
    }
    case 2:
        for (int i = 0; i < 3; ++i)
            P[i] = T[i] + O[i];
        break;
    case 3: {
        const float len = MATH_sqrt(O[0] * O[0] + O[1] * O[1] + O[2] * O[2]);
        // The offset gives only the direction and `orbit` the length; a zero offset puts the
        // camera on the target itself.
        const float k = len > 0 ? rig.orbit / len : 0;
        for (int i = 0; i < 3; ++i)
            P[i] = T[i] + O[i] * k;
        break;
    }
    case 4: {
        const float z = T[2];
        // The offset is stretched by depth: k is 1 at z = 1000, climbs to about 2.2 at z = -1800
        // and falls back to 1 at z = -4000. Outside that stretch it stays 1.
        float k = 1;
        if (z >= -1800 && z <= 1000)
            k = 1 - (z - 1000) * 1.2f * 0.000357f;
        else if (z >= -4000 && z < -1800)
            k = 1 - (-z - 4000) * 1.2f * 0.000455f;
        for (int i = 0; i < 3; ++i)
            P[i] = T[i] + O[i] * k;
        break;
    }
    case 5: {
        // The quarter turn sets the offset's depth square to the line between the two targets.
        // With delta along +x the heading is pi, and a depth of 900 becomes -900 along z.
        const float heading = MATH_atan2(rig.delta[0], rig.delta[2]) + kPi / 2;
        float sn, cs;
        MATH_sincos(heading, &sn, &cs);
        const float spread = MATH_length2d(rig.delta[0], rig.delta[2]);
        // The camera climbs as the pair spreads. At 1300 apart it gains 625 * 1.5 + 100 * 0.5 =
        // 987.5, so past 1200 it rises 2 units for each further unit.
        float rise = 0;
        if (spread > 675)
            rise += (spread - 675) * 1.5f;
        if (spread > 1200)
            rise += (spread - 1200) * 0.5f;
        P[0] = T[0] + O[0] * cs + O[2] * sn;
        P[1] = T[1] + O[1] + rise;
        P[2] = T[2] - O[0] * sn + O[2] * cs;
        break;
    }
    case 6: {
        const float line = RINK_BLUELINE;
        const float az = std::fabs(T[2]);
        float oz = O[2];
        // Between the blue lines the depth offset grows towards the middle: its plain value at the
        // line, twice that at centre ice.
        if (az <= line)
            oz *= 1 - (az - line) / line;
        if (rig.wordA & RigA::kMirrored)
            oz = -oz;
        P[0] = T[0] + O[0];
        P[1] = T[1] + O[1];
        P[2] = T[2] + oz;
        break;
    }
    case 7: {
        const float side = rig.camera[0] < 0 ? -1.0f : 1.0f;
        float x = T[0];
        // Keeps x at least 200 out on the side where the camera already is. With the camera at
        // -900 and the target at 300, x becomes -200, so the camera does not cross the middle.
        if (x * side < 200)
            x = 200 * side;
        P[0] = x;
        P[1] = 30 * MATH_sin(0.02f * rig.camera[0]) + O[1];
        const float step = float(RAND_NextPresentation() % 7 - 3);
        // In this placement offset[1] and offset[2] are rink coordinates, not distances from the
        // target. The depth drifts from the camera's last position but stays within 260 of
        // offset[2].
        P[2] = Clamp(rig.camera[2] + step, O[2] - 260, O[2] + 260);
        break;
    }
    case 8: {
        // Starts from the current target, which remains in use if neither an override point nor
        // the puck is available.
        float p[3] = {T[0], T[1], T[2]};
        Point(rig, 8, p);
        const float mirror = (rig.wordA & RigA::kMirrored) ? -1.0f : 1.0f;
        P[0] = p[0] + kStyle8Offset[0];
        P[1] = p[1] + kStyle8Offset[1];
        P[2] = Clamp(p[2] + kStyle8Offset[2] * mirror, -5000, 5000);
        break;
    }
    case 9: {
        // The view field is six bits wide and can hold up to 63, past the end of the table.
        const ViewTuning& t = kViews[std::min(rig.View(), 26)];
        float c = 0;
        // Without a ramp zone both depths are 0 and c stays 0. In view 5 a target at depth 3300 is
        // halfway through 2400 to 4200, so c is 0.5 and the camera rises 250 and moves 150 towards
        // centre ice.
        if (t.zoneFar > t.zoneNear)
            c = RIG_Curve(0,
                          Clamp((std::fabs(T[2]) - t.zoneNear) / (t.zoneFar - t.zoneNear), 0, 1));
        const float depthSign = T[2] < 0 ? -1.0f : 1.0f;
        P[0] = T[0] + O[0];
        P[1] = T[1] + O[1] + c * (t.offset2[1] - t.offset[1]);
        P[2] = T[2] + O[2] + c * (t.offset2[2] - t.offset[2]) * depthSign;
        break;
    }
    // Without a placement `desired` keeps its last value, so a position set from outside stays in
    // force.
    default:
        break;
    }
}

void Constrain(CamRig& rig) {
    float* P = rig.desired;
    const float hw = RIG_World().RinkHalfWidth();
    switch (rig.Constraint()) {
    case 1:
        for (int i = 0; i < 3; ++i)
            P[i] = Clamp(P[i], rig.boxMin[i], rig.boxMax[i]);
        break;
    case 2:
        // A fixed camera: whatever the placement produced is replaced by the present position.
        std::copy(rig.camera, rig.camera + 3, P);
        break;
    case 3:
    case 4: {
        if (rig.Constraint() == 4)
            P[1] = rig.boxMin[1];
        // The lowest height allowed is 200 and grows by half the distance past the goal line, so
        // 400 beyond it the camera is at least 400 up.
        const float beyond = std::max(0.0f, std::fabs(P[2]) - RINK_GOALLINE);
        P[1] = std::max(P[1], 200 + beyond * 0.5f);
        break;
    }
    case 5:
        // Each unit outside the rink's half width or past depth 4800 lifts the camera by one unit;
        // a depth of 5000 adds 200.
        P[1] += std::max(0.0f, std::fabs(P[0]) - hw) + std::max(0.0f, std::fabs(P[2]) - 4800);
        break;
    case 6:
        // The box widens on the side the target moves to.
        for (int i = 0; i < 3; ++i) {
            // With a lookFactor of 0, as RIG_SetupView gives the views that use this constraint,
            // the lead is 0 and the box keeps its plain size.
            const float lead = rig.velocity[i] * rig.lookFactor;
            const float lo = rig.boxMin[i] + std::min(0.0f, lead);
            const float hi = rig.boxMax[i] + std::max(0.0f, lead);
            P[i] = Clamp(P[i], lo, hi);
        }
        break;
    default:
        break;
    }
    // Applied after every constraint, so these bounds hold for fixed cameras too.
    if (gFreeLimits) {
        P[1] = std::min(P[1], 2900.0f);
        P[0] = Clamp(P[0], -(hw + 2330), hw + 2330);
        P[2] = Clamp(P[2], -7100, 7100);
    }
}

void AngleLimit(float* value, float centre, float half, bool soft) {
    // The value is brought within half a turn of the centre before comparing; around pi, an angle
    // of -3.0 counts as 3.28 and not as far outside.
    const float v = WrapNear(*value, centre);
    const float lo = centre - half, hi = centre + half;
    // A soft limit lets a quarter of the excess through: 0.4 beyond the edge becomes 0.1 beyond
    // it.
    if (v < lo)
        *value = soft ? lo - (lo - v) * 0.25f : lo;
    else if (v > hi)
        *value = soft ? hi + (v - hi) * 0.25f : hi;
    else
        *value = v;
}

// Pitch (positive looking down) and yaw (0 looking along -z, pi/2 along +x)
// from the camera to a point.
void AnglesTo(const float from[3], const float to[3], float* pitch, float* yaw) {
    const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    *pitch = -MATH_atan2(dy, MATH_length2d(dx, dz));
    *yaw = MATH_atan2(dx, -dz);
}

} // namespace

float RIG_WrapAngle(float value, float near) {
    // The result lies within pi of `near`, which is what makes differences between two angles take
    // the short way round.
    while (value - near > kPi)
        value -= kTwoPi;
    while (value - near < -kPi)
        value += kTwoPi;
    return value;
}

float RIG_Curve(int curve, float x) {
    x = Clamp(x, 0, 1);
    // All three run from 0 to 1. Curve 1 starts at rest and ends moving, curve 2 starts moving and
    // ends at rest, and the default rests at both ends; at x = 0.5 they give 0.375, 0.625 and 0.5.
    switch (curve) {
    case 1:
        return 2 * x * x - x * x * x;
    case 2:
        return x + x * x - x * x * x;
    default:
        return 3 * x * x - 2 * x * x * x;
    }
}

void RigChannel::StartHermite(float end, float endSlope, float length) {
    mode = kHermite;
    // Starts from the channel's present value and velocity, so these must not be changed before
    // the call.
    p0 = value, m0 = velocity, p1 = end, m1 = endSlope;
    time = 0, duration = length;
    target = end;
}

void RIG_StepChannel(RigChannel& c, float target, int mode, float s, bool angle) {
    // The two jump modes come before the check of s, which lets RIG_SetCameraPosition and
    // RIG_SetZoom snap with a step of 0.
    if (mode == kRigSnap) {
        c.value = c.target = target;
        c.velocity = 0;
        return;
    }
    if (mode == kRigJumpWithVelocity) {
        // Needs the old value, so it is computed before the value is overwritten.
        c.velocity = s > 0 ? (c.value - target) / s : 0;
        c.value = c.target = target;
        return;
    }
    if (s <= 0)
        return;
    // A running blend ignores the target passed in. At its end the channel lands on p1 exactly,
    // takes the end slope as its velocity and goes back to spring mode.
    if (c.mode == RigChannel::kHermite) {
        c.time += s;
        if (c.duration <= 0 || c.time >= c.duration) {
            c.value = c.p1;
            c.velocity = c.m1;
            c.mode = RigChannel::kSpring;
            return;
        }
        const float t = c.time / c.duration;
        // Coefficients of the cubic Hermite form: t = 0 gives p0 and t = 1 gives p1.
        const float A = 2 * (c.p0 - c.p1) + c.m0 + c.m1;
        const float B = 3 * (c.p1 - c.p0) - 2 * c.m0 - c.m1;
        c.value = ((A * t + B) * t + c.m0) * t + c.p0;
        return;
    }
    c.target = target;
    // Moves the value by full turns until it lies within pi of the target, so that the spring
    // turns the short way.
    if (angle)
        c.value = WrapNear(c.value, target);
    // The spring runs in fixed steps of 0.1 rig units to stay independent of the frame length: s =
    // 2 gives 20 steps. At least one step runs, and a long frame is cut to 120.
    const int n = int(std::min(std::max(s, 0.1f), 12.0f) * 10);
    float e = c.value - target;
    float v = c.velocity;
    for (int i = 0; i < n; ++i) {
        // The speed is clamped in each step, so a distant target is approached at no more than the
        // channel's limit.
        v = Clamp(v - (v * c.damping + e * c.stiffness) * 0.1f, -c.limit, c.limit);
        e += v * 0.1f;
    }
    c.velocity = v;
    c.value = target + e;
}

void RIG_SetWorld(IRigWorld* world) {
    gWorld = world ? world : &gDefaultWorld;
}

IRigWorld& RIG_World() {
    return *gWorld;
}

void RIG_SetFreeCameraLimits(bool on) {
    gFreeLimits = on;
}

void RIG_DefaultSprings(CamRig& rig) {
    for (int i = kChX; i <= kChZ; ++i)
        rig.ch[i].Set(7.0f, 0.2f, 100.0f);
    for (int i = kChPitch; i <= kChRoll; ++i)
        rig.ch[i].Set(7.0f, 0.2f, kPi / 40);
    rig.ch[kChFov].Set(7.0f, 0.2f, kPi / 100);
    // This also ends any Hermite blend in progress, a highlight's zoom included, since
    // RIG_SetupView calls this method.
    for (RigChannel& c : rig.ch)
        c.mode = RigChannel::kSpring;
}

void RIG_Reset(CamRig& rig) {
    RIG_DefaultSprings(rig);
    // Stops a running target blend. The channels keep their values, so the picture does not jump
    // from this call alone.
    rig.wordB &= ~RigB::kBlendRunning;
    rig.primary = rig.secondary = kTargetPuck;
    rig.blendDuration = rig.blendElapsed = 0;
    rig.zoomDuration = rig.zoomElapsed = 0;
    rig.subjectSize = rig.zoomFrom = rig.zoomTo = 1;
    std::fill(rig.velocity, rig.velocity + 3, 0.0f);
    rig.lookFactor = 40;
    rig.fovBase = rig.fov = rig.fovIn = 40.0f * kPi / 180; // 40 degrees
}

void RIG_SetupView(CamRig& rig, int view) {
    if (view < 0 || view > 26)
        return;
    const bool wide = gWorld->WideRink();
    const float hw = gWorld->RinkHalfWidth();
    // The aim and style fields, offsets, the look-ahead and the springs go
    // back to their resting values; the targets stay.
    rig.wordA &=
        ~(RigA::kAimMask | (15u << RigA::kPlacementShift) | (7u << RigA::kAngleLimitShift) |
          (3u << RigA::kFovModeShift) | (63u << RigA::kViewShift) | (3u << RigA::kCurveShift) |
          RigA::kMirrored | RigA::kNoLookAhead | RigA::kHold23 | RigA::kHold24);
    std::fill(rig.offset, rig.offset + 3, 0.0f);
    RIG_DefaultSprings(rig);
    rig.SetView(view);
    rig.lookFactor = 40;
    rig.carrierBase = 0;
    rig.pitchCentre = 0, rig.pitchHalf = kPi / 2;
    rig.yawCentre = 0, rig.yawHalf = kPi;
    // Views 0 and 12 keep the field of view they find.
    if (view != 0 && view != 12)
        rig.fovBase = rig.fovIn = kFovDefault;
    const ViewTuning& t = kViews[view];
    // Every view but the plain ones aims at its target.
    switch (view) {
    case 0:
        // A reset: the smoothed values become the inputs again.
        for (int i = 0; i < 3; ++i)
            rig.desired[i] = rig.ch[i].value;
        rig.fovIn = rig.ch[kChFov].value;
        return;
    case 2:
    case 3:
    case 4:
    case 5:
        rig.SetAim(1);
        rig.SetPlacement(view == 5 ? 9 : 6);
        rig.SetConstraint(6);
        rig.SetAngleLimits(3);
        // On the wide rink view 5 stands further out, while views 2 to 4 keep their offset and
        // widen the field of view to about 0.68 below.
        ApplyOffsets(rig, wide && view == 5 ? t.offset2 : t.offset);
        ApplyBox(rig, t, wide);
        ApplyLimits(rig, t);
        rig.carrierBase = t.carrierBase;
        rig.lookFactor = 0;
        if (view == 3)
            rig.rigDistance = 700;
        if (view == 5) {
            rig.wordA |= RigA::kEase;
            rig.rigDistance = 333;
        } else if (wide) {
            rig.fovBase = rig.fovIn = kFovDefault * 1.3f;
        }
        return;
    case 9:
    case 11:
        rig.SetAim(1);
        rig.SetPlacement(2);
        rig.SetConstraint(6);
        rig.SetAngleLimits(4);
        ApplyOffsets(rig, t.offset);
        ApplyBox(rig, t, wide);
        ApplyLimits(rig, t);
        rig.lookFactor = 0;
        // The mirror flag was cleared above, so this call always sets it. It must follow the
        // offset and the limits, because it changes both.
        Mirror(rig);
        if (wide && view == 9)
            rig.fovBase = rig.fovIn = kFovDefault * 1.17f;
        if (wide && view == 11)
            rig.pitchHalf = t.pitchHalf * 1.5f;
        return;
    case 12:
        rig.SetAim(1);
        rig.SetConstraint(3);
        // In this mode RIG_Update leaves fovIn alone, and with no placement `desired` as well, so
        // both can be driven from outside.
        rig.SetFovMode(1);
        rig.lookFactor = 0;
        return;
    case 13:
    case 14:
        rig.SetAim(1);
        rig.SetPlacement(7);
        rig.SetConstraint(1);
        rig.SetAngleLimits(2);
        for (int i = kChX; i <= kChZ; ++i)
            rig.ch[i].Set(20.0f, 0.2f, 3.0f);
        rig.offset[0] = rig.target[0];
        // Read by placement 7 as a height and a depth on the rink: view 13 stands at -5000 facing
        // +z, view 14 at 5000 facing -z.
        rig.offset[1] = 500;
        rig.offset[2] = view == 13 ? -5000.0f : 5000.0f;
        rig.boxMin[0] = -(hw - 1200), rig.boxMax[0] = hw - 1200;
        rig.boxMin[1] = 0, rig.boxMax[1] = 9999;
        rig.boxMin[2] = -9999, rig.boxMax[2] = 9999;
        rig.yawCentre = view == 13 ? kPi : 0;
        rig.yawHalf = 1.2f;
        return;
    case 15:
        rig.SetAim(1);
        rig.SetPlacement(8);
        rig.SetAngleLimits(0);
        rig.wordA |= RigA::kNoLookAhead;
        return;
    case 16:
    case 17:
        rig.SetAim(1);
        rig.SetPlacement(1);
        rig.SetConstraint(3);
        rig.SetAngleLimits(0);
        rig.orbit = view == 16 ? 500.0f : 1500.0f;
        return;
    case 18:
    case 19:
    case 20:
    case 21:
        rig.SetAim(1);
        rig.SetPlacement(2);
        rig.SetConstraint(3);
        rig.SetAngleLimits(3);
        // Views 20 and 21 use the higher second offset; 19 and 21 turn the depth round to look
        // from the other end.
        ApplyOffsets(rig, view >= 20 ? t.offset2 : t.offset);
        if (view == 19 || view == 21)
            rig.offset[2] = -rig.offset[2];
        ApplyLimits(rig, t);
        rig.fovBase = rig.fovIn = 0.429f;
        return;
    case 22:
    case 23:
    case 24:
    case 25:
        rig.SetAim(1);
        rig.SetConstraint(2);
        rig.SetAngleLimits(3);
        ApplyLimits(rig, t);
        if (view >= 24)
            rig.fovBase = rig.fovIn = 1.0f;
        // Constraint 2 holds the camera wherever it is, so it has to be put in place here.
        RIG_SetCameraPosition(rig, t.position);
        return;
    default: // 1, 6, 7, 8, 10 and 26 keep the common reset
        return;
    }
}

void RIG_Init(CamRig& rig, int row) {
    rig = CamRig();
    RIG_DefaultSprings(rig);
    if (row)
        rig.wordA |= RigA::kRow;
    rig.smoothing = kRigSnap;
    RIG_SetupView(rig, 0);
    RIG_SetupView(rig, 12);
    rig.shot = 1;
    if (row == 0) {
        const float start[3] = {0, 2000, -3000};
        RIG_SetCameraPosition(rig, start);
        rig.SetAim(1);
        rig.SetTargetMode(1);
        // Set after the view set-ups, which clear this flag.
        rig.wordA |= RigA::kNoLookAhead;
    }
    rig.ch[kChFov].value = rig.fovIn;
}

void RIG_UpdateTarget(CamRig& rig, float s) {
    if ((rig.wordA & RigA::kNoLookAhead) || s <= 0)
        rig.puckOffset = rig.puckOffsetTarget;
    else {
        const float step = kPuckOffsetRate * s;
        rig.puckOffset += Clamp(rig.puckOffsetTarget - rig.puckOffset, -step, step);
    }
    if (rig.TargetMode() == 2) {
        // Both points start as the current target, so a target that cannot be found leaves its end
        // where the view already is.
        float A[3] = {rig.target[0], rig.target[1], rig.target[2]};
        float B[3] = {A[0], A[1], A[2]};
        Point(rig, rig.primary, A);
        Point(rig, rig.secondary, B);
        if (rig.wordB & RigB::kBlendRunning) {
            // RIG_Update calls this method twice, the first time with s = 0, so the blend advances
            // only once per update.
            rig.blendElapsed += s;
            const float x = rig.blendDuration > 0 ? rig.blendElapsed / rig.blendDuration : 1;
            const float c = RIG_Curve(rig.Curve(), x);
            // At the end the rig goes over to following the primary target alone.
            if (x >= 1) {
                rig.wordB &= ~RigB::kBlendRunning;
                rig.SetTargetMode(1);
            }
            // Runs from the secondary target to the primary. After 30 of 120 units x is 0.25, and
            // curve 0 gives 0.156, so the view is 15.6 percent of the way there.
            for (int i = 0; i < 3; ++i)
                rig.target[i] = (1 - c) * B[i] + c * A[i];
        } else {
            for (int i = 0; i < 3; ++i)
                rig.target[i] = (A[i] + B[i]) * 0.5f;
            // The two-actor shot aims at a constant height, whatever the actors' own heights are.
            if (rig.Constraint() == 5)
                rig.target[1] = kNeckHeight;
        }
        // Placement 5 takes its heading and its rise from this difference.
        for (int i = 0; i < 3; ++i)
            rig.delta[i] = B[i] - A[i];
        std::copy(rig.target, rig.target + 3, rig.lookAhead);
        return;
    }
    Point(rig, rig.primary, rig.target);
    const bool still = FixedType(rig.primary) ||
                       (rig.wordA & (RigA::kNoLookAhead | RigA::kHold23 | RigA::kHold24));
    const float factor = still ? 0.0f : rig.lookFactor;
    float mean[3];
    for (int i = 0; i < 3; ++i) {
        // `previous` is the target before this update. With s = 0 the old velocity is kept and no
        // division takes place.
        const float v = s > 0 ? (rig.target[i] - rig.previous[i]) / s : rig.velocity[i];
        mean[i] = (v + rig.velocity[i]) * 0.5f;
        rig.velocity[i] = v;
    }
    for (int i = 0; i < 3; ++i)
        rig.lookAhead[i] = rig.target[i] + factor * mean[i];
}

void RIG_Update(CamRig& rig, float s) {
    if (rig.Row() == 1 || s <= 0)
        return;
    // When this returns true the rig is left untouched for the frame, so a pending `shot` waits
    // for the next update.
    if (TASMOR_Update(s))
        return;
    // The first update after a cut jumps straight to the new view instead of springing across the
    // rink.
    const int smoothing = rig.shot ? kRigSnap : rig.smoothing;
    // Saved before the target moves. The call with s = 0 only fetches the position for the
    // placement; the later one with the real step derives velocity and look-ahead.
    std::copy(rig.target, rig.target + 3, rig.previous);
    RIG_UpdateTarget(rig, 0);
    Place(rig);
    Constrain(rig);

    // Position springs; a channel in a Hermite blend finishes it.
    const int posMode = (rig.wordA & RigA::kHold24) ? kRigSnap : smoothing;
    for (int i = kChX; i <= kChZ; ++i) {
        RigChannel& c = rig.ch[i];
        // The blend runs to its own end value and overwrites `desired`, so placement and
        // constraint do not disturb it.
        if (c.mode == RigChannel::kHermite) {
            RIG_StepChannel(c, c.target, 0, s, false);
            rig.desired[i] = c.value;
        } else {
            RIG_StepChannel(c, rig.desired[i], posMode, s, false);
        }
        rig.camera[i] = c.value;
    }

    if (rig.zoomDuration > 0 && rig.zoomElapsed < rig.zoomDuration) {
        rig.zoomElapsed += s;
        const float x = std::min(rig.zoomElapsed / rig.zoomDuration, 1.0f);
        rig.subjectSize = rig.zoomFrom + (rig.zoomTo - rig.zoomFrom) * RIG_Curve(0, x);
    }

    const float dx = rig.target[0] - rig.camera[0], dy = rig.target[1] - rig.camera[1],
                dz = rig.target[2] - rig.camera[2];
    const float distance = MATH_sqrt(dx * dx + dy * dy + dz * dz);
    int fovMode = smoothing;
    // fovIn is overwritten from fovBase here, so in these modes a lasting change has to go into
    // fovBase.
    if (rig.FovMode() == 0 || rig.FovMode() == 3) {
        rig.fovIn = rig.fovBase;
    } else if (rig.FovMode() == 2) {
        // Keeps a subject of a given size equally large in the picture: a size of 300 at distance
        // 1000 gives about 0.29 radians.
        rig.fovIn = MATH_atan2(rig.subjectSize, distance);
        if (rig.primary >= kTargetActorBase)
            fovMode = kRigSnap;
    }
    if (rig.wordA & RigA::kNoLookAhead)
        fovMode = kRigSnap;
    RIG_StepChannel(rig.ch[kChFov], rig.fovIn, fovMode, s, false);
    rig.fov = rig.ch[kChFov].value;

    RIG_UpdateTarget(rig, s);
    // A cut makes the target jump, which is not movement; with the velocity cleared the jump does
    // not enter the next update's mean.
    if ((rig.wordA & (RigA::kNoLookAhead | RigA::kHold23 | RigA::kHold24)) || rig.shot)
        std::fill(rig.velocity, rig.velocity + 3, 0.0f);

    if (rig.Aim() != 0) {
        float aimAt[3] = {rig.lookAhead[0], rig.lookAhead[1], rig.lookAhead[2] + rig.carrierSide};
        float pitch, yaw;
        AnglesTo(rig.camera, aimAt, &pitch, &yaw);
        pitch += rig.presentation[0];
        yaw += rig.presentation[1];
        // Limits the turn in one update to four thirds of the field of view, about 0.7 radians at
        // 30 degrees. The yaw is wrapped near its last value first, or crossing pi would count as
        // a full turn.
        if ((rig.wordA & RigA::kEase) && !rig.shot) {
            const float most = rig.fov * 4.0f / 3.0f;
            pitch = rig.pitchIn + Clamp(pitch - rig.pitchIn, -most, most);
            yaw = WrapNear(yaw, rig.yawIn);
            yaw = rig.yawIn + Clamp(yaw - rig.yawIn, -most, most);
        }
        rig.pitchIn = pitch, rig.yawIn = yaw;
    }
    // Keeps the look-ahead from carrying the view too far off the target itself: at a field of
    // view of 0.5, pitch may differ by 0.9 and yaw by 0.7.
    if (rig.Aim() == 2) {
        float pitch, yaw;
        AnglesTo(rig.camera, rig.target, &pitch, &yaw);
        AngleLimit(&rig.pitchIn, pitch, 1.8f * rig.fov, false);
        AngleLimit(&rig.yawIn, yaw, 1.4f * rig.fov, false);
    }
    // Mode 1 limits pitch, mode 2 yaw, 3 both, and 4 both with soft edges; 0 limits neither.
    const int limits = rig.AngleLimits();
    if (limits == 1 || limits >= 3)
        AngleLimit(&rig.pitchIn, rig.pitchCentre, rig.pitchHalf, limits == 4);
    if (limits >= 2)
        AngleLimit(&rig.yawIn, rig.yawCentre, rig.yawHalf, limits == 4);

    const int angleMode = (rig.wordA & (RigA::kNoLookAhead | RigA::kHold23)) ? kRigSnap : smoothing;
    const float angles[2] = {rig.pitchIn, rig.yawIn};
    StepChannels(rig, kChPitch, kChYaw, angles, angleMode, s);
    // Roll can blend on its own while pitch and yaw go on following the target.
    if (rig.ch[kChRoll].mode == RigChannel::kHermite)
        RIG_StepChannel(rig.ch[kChRoll], rig.ch[kChRoll].target, 0, s, true);
    else
        RIG_StepChannel(rig.ch[kChRoll], rig.rollIn, angleMode, s, true);

    for (int i = 0; i < 3; ++i)
        rig.camera[i] = rig.ch[i].value;
    // Raised only in the output: the channel keeps its own height, and the spring goes on from
    // there.
    rig.camera[1] = std::max(rig.camera[1], kMinHeight);
    rig.pitch = rig.ch[kChPitch].value;
    // The channel may hold several turns; the output is brought back to between -pi and pi.
    rig.yaw = WrapNear(rig.ch[kChYaw].value, 0);
    rig.roll = rig.ch[kChRoll].value;
    // The output target lies along the view at the target's distance.
    float sp, cp, sy, cy;
    MATH_sincos(rig.pitch, &sp, &cp);
    MATH_sincos(rig.yaw, &sy, &cy);
    // At least 100, so that the output target stays clearly apart from the camera when the real
    // target is very close.
    const float reach = std::max(distance, 100.0f);
    rig.outTarget[0] = rig.camera[0] + sy * cp * reach;
    rig.outTarget[1] = rig.camera[1] - sp * reach;
    rig.outTarget[2] = rig.camera[2] - cy * cp * reach;
    rig.shot = 0;
}

void RIG_BlendToTarget(CamRig& rig, int type, float duration, int curve) {
    // The old primary becomes the point to blend away from. When that is itself the stored blend
    // start, type 4 is used, which reads blendStart2.
    if (rig.primary == kTargetBlendStart)
        rig.secondary = 4;
    else
        rig.secondary = rig.primary;
    rig.primary = type;
    rig.blendDuration = duration;
    rig.blendElapsed = 0;
    rig.SetCurve(curve);
    rig.SetTargetMode(2);
    rig.SetAim(1);
    // Without this flag the end of the blend would bring in look-ahead at once and shift the aim.
    rig.wordA |= RigA::kNoLookAhead;
    rig.wordB |= RigB::kBlendRunning;
}

void RIG_SetTarget(CamRig& rig, int type, int actor, bool snap) {
    rig.SetTargetMode(1);
    rig.primary = type;
    rig.boneActor = actor;
    // Fetches the new target at once; the step of 0 leaves the velocity as it was.
    RIG_UpdateTarget(rig, 0);
    if (snap)
        rig.SetAim(1);
}

void RIG_SetCameraPosition(CamRig& rig, const float point[3]) {
    for (int i = 0; i < 3; ++i) {
        RIG_StepChannel(rig.ch[i], point[i], kRigSnap, 0, false);
        // Setting `desired` as well keeps the camera here when the view has no placement.
        rig.camera[i] = rig.desired[i] = point[i];
    }
}

float RIG_FovFromZoom(float zoom) {
    // Linear and not clamped: zoom 0 gives 0.8345 radians, 50 about 0.424 and 100 gives 0.013.
    return (100 - zoom) * 0.01f * 0.821475f + 0.013025f;
}

void RIG_SetZoom(CamRig& rig, float zoom) {
    // All three values and the channel are set together, so neither the spring nor the next update
    // pulls the view back.
    rig.fovBase = rig.fovIn = rig.fov = RIG_FovFromZoom(zoom);
    RIG_StepChannel(rig.ch[kChFov], rig.fovIn, kRigSnap, 0, false);
}

void RIG_ClampToRink(float* x, float* z, float halfWidth) {
    const float cornerX = halfWidth - 1160, cornerZ = 3640;
    // The corners are arcs of radius 1160. With a half width of 2000 the arc's centre is (840,
    // 3640); the point (1840, 4640) lies 1414 away and is pulled in to about (1660, 4460). The
    // straight sides are applied afterwards.
    if (std::fabs(*x) > cornerX && std::fabs(*z) > cornerZ) {
        const float cx = *x < 0 ? -cornerX : cornerX;
        const float cz = *z < 0 ? -cornerZ : cornerZ;
        const float dx = *x - cx, dz = *z - cz;
        const float d = MATH_length2d(dx, dz);
        if (d > 1160) {
            *x = cx + dx * 1160 / d;
            *z = cz + dz * 1160 / d;
        }
    }
    *x = Clamp(*x, -(halfWidth - 200), halfWidth - 200);
    *z = Clamp(*z, -4600, 4600);
}

void RIG_SetupShot(CamRig& rig, int actorA, int actorB) {
    // Has to come first, since it puts the default springs, targets and field of view in place
    // that are replaced below.
    RIG_Reset(rig);
    rig.SetTargetMode(2);
    // With no blend running, target mode 2 aims at the midpoint of the two actors.
    rig.wordB &= ~RigB::kBlendRunning;
    rig.primary = actorA + kTargetActorBase;
    rig.secondary = actorB + kTargetActorBase;
    rig.SetAim(1);
    rig.SetPlacement(5);
    rig.SetConstraint(5);
    std::copy(kShotOffset, kShotOffset + 3, rig.offset);
    rig.fovBase = rig.fov = rig.fovIn = kFovDefault;
    rig.SetFovMode(0);
    rig.wordA &= ~RigA::kBit26;
    for (int i = kChX; i <= kChZ; ++i)
        rig.ch[i].Set(14.0f, 0.2f, 17.0f);
    rig.ch[kChFov].Set(20.0f, 0.2f, 0.005f);
    for (int i = kChPitch; i <= kChRoll; ++i)
        rig.ch[i].Set(7.0f, 0.2f, 0.5f);
    // Follows the loop because it replaces the setting the loop gave to yaw.
    rig.ch[kChYaw].Set(1.0f, 0.7f, 100.0f);
}
