/*
 * Supplies the camera scripts with numbered behaviours and functions, and holds the spring, curve
 * and zoom arithmetic they run on. A behaviour is activated with an event: a start sets its first
 * values, later activations step them by the camera's time step Cam().t, and event 1 stops it.
 * Values of one activation live in its own block, while gShared holds what all activations of a
 * native have in common. Positions come through gWorld, and the last script target is kept in the
 * camera, where both the carrier behaviour and the target function write it.
 * TASMOR_RegisterNatives must run before scripts can find any of this.
 */
#include "cmn/replay/tasmornatives.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/match/fight.h"
#include "cmn/replay/presentcam.h"
#include "cmn/shell/settings.h"
#include "lib/behaviour/entity.h"
#include "lib/behaviour/library.h"
#include "lib/behaviour/limits.h"
#include "lib/behaviour/natives.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using natives::F;
using natives::I;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kDegree = 0.017453294f; // the float nearest pi / 180
constexpr int kMaxCurvePoints = 100;

// Used while no world is set, so gWorld is never null. Its failed lookups leave the caller's point
// as it was.
class NoWorld final : public ITasmorWorld {
public:
    bool TargetPoint(int, int, float, float[3]) override { return false; }
    int ArenaFlag() override { return 0; }
};
NoWorld gNoWorld;
ITasmorWorld* gWorld = &gNoWorld;

constexpr std::uint16_t N(int n) {
    return std::uint16_t(TASMOR_LIBRARY + n);
}

PresentationCamera& Cam() {
    return TASMOR_Writable();
}

// V, OutV and PutV copy this byte for byte as a 12-byte script value, so its three floats must
// stay the only members and keep their order.
struct Vec {
    float x = 0, y = 0, z = 0;
};
Vec V(const void* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
float Length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The shared state of the natives that keep it in their object (one per
// native, shared by all its activations), and the side tracker.
struct ZoomObject {
    std::int32_t kind = 0;
    float k = 0, unused = 0, decay = 0, growth = 0;
    Vec a, b;
    std::uint8_t running = 0;
    float z = 0;
    // Stopping or restarting the native leaves these sums as they are; only clearing gShared puts
    // them back to 0.
    float acc[3] = {0, 0, 0}; // the accumulators start at 0
};
struct PointObject {
    std::int32_t mode = 0;
    // The last chosen point stays in best, and is output again when no candidate qualifies.
    Vec reference, best;
};
struct RateObject {
    float inputs[5] = {0, 0, 0, 0, 0};
    // Whether the condition held on the previous activation, so that a change can be noticed.
    std::uint8_t condition = 0;
};
// settled is the side in use (-1, 0 or 1); time is how long the current side has differed from it.
struct SideTracker {
    float time = 0;
    int settled = 0;
};
struct Shared {
    ZoomObject zoom;
    PointObject point;
    RateObject rate;
    SideTracker side;
};
Shared gShared;

// Native 40000+9's own inputs and the side tracker's step.
int SideNow() {
    return TASMOR_CarrierSide();
}
// A side that gains the puck is taken at once, but a loose puck (side 0) only after the delay has
// passed, so short losses don't swing the camera. With a delay of 30 and steps of 2, the time
// reaches 30 on the 15th step and side 0 settles on the 16th, at 32.
void TrackSide(float delay) {
    SideTracker& s = gShared.side;
    s.time += Cam().t;
    const int now = SideNow();
    if (now == s.settled) {
        s.time = 0;
    } else if (now != 0 || s.time > delay) {
        s.settled = now;
    }
}

const tPuck* Puck() {
    return PUCK_Get();
}

// A carrier without a trajectory counts as no carrier, so callers may read the trajectory's
// velocity without a check of their own.
const CAIObject* CarrierActor() {
    const tPuck* p = Puck();
    if (!p || p->owner < 0)
        return nullptr;
    const CAIObject* a = AI_GetObject(p->owner);
    return a && a->trajectory ? a : nullptr;
}

// The caller's value in out goes in as the starting point and is replaced only when the lookup
// succeeds, so out must be set before the call.
bool Point(int type, int bone, float puckHeight, Vec& out) {
    float p[3] = {out.x, out.y, out.z};
    if (!gWorld->TargetPoint(type, bone, puckHeight, p))
        return false;
    out = {p[0], p[1], p[2]};
    return true;
}

bool FightDown() {
    return FIGHT_GetState() == FIGHT_STATE_DOWN;
}

// Writes a value of `size` bytes to output k from a zero-padded buffer.
void Out(BehaviourActivation* a, std::uint32_t k, const void* value, std::size_t size) {
    // SetOutput is given no size, so the buffer is as large as the largest value and its unused
    // tail is zero rather than stray stack bytes.
    std::uint8_t padded[kMaxValueSize] = {};
    std::memcpy(padded, value, std::min<std::size_t>(size, kMaxValueSize));
    a->SetOutput(k, padded);
}
void OutF(BehaviourActivation* a, std::uint32_t k, float v) {
    Out(a, k, &v, 4);
}
void OutV(BehaviourActivation* a, std::uint32_t k, Vec v) {
    Out(a, k, &v, sizeof v);
}

class Native : public BehaviourImpl, public MemObject {};

// Input event 1 stops every camera native: it ends and raises output event 1.
bool Stop(BehaviourActivation* a, std::uint32_t event) {
    if (event != 1)
        return false;
    a->active = false;
    a->Signal(1);
    return true;
}

// The private block of a native that input event 1 did not stop; null when
// it stopped or no block is left.
template <typename Block> Block* Running(BehaviourActivation* a, std::uint32_t event) {
    if (Stop(a, event))
        return nullptr;
    // Asked for on every activation: the natives count on finding the values they left there last
    // time, and fill the block themselves while the activation is not yet active.
    return static_cast<Block*>(a->AllocBlock(sizeof(Block)));
}

struct SpringInputs {
    float damping, stiffness, nearDistance, maxSpeed;
};
SpringInputs ScalarSpring(BehaviourActivation* a) {
    return {F(a->GetInput(1)), F(a->GetInput(2)), F(a->GetInput(3)), F(a->GetInput(4))};
}

// 40000+2 float spring and 40000+3 angle spring.
template <bool kAngle> class FloatSpring final : public Native {
    struct Block {
        float value, velocity;
    };
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        auto* b = Running<Block>(a, event);
        if (!b)
            return;
        // The first activation puts the value on the target with no velocity, so nothing swings in
        // from 0. A stop clears the active flag, and the next start snaps in the same way.
        const float target = F(a->GetInput(0));
        if (!a->active) {
            *b = {target, 0};
            a->active = true;
        } else {
            const SpringInputs in = ScalarSpring(a);
            // Moves the value by a turn so that the spring takes the short way round. From 3.0 to
            // a target of -3.0 the value becomes -3.283, leaving 0.283 to travel instead of 6.
            if (kAngle)
                b->value = TASMOR_WrapNear(b->value, target);
            TASMOR_SpringStep(b->value, b->velocity, target, in.damping, in.stiffness,
                              in.nearDistance, in.maxSpeed, Cam().t);
        }
        OutF(a, 0, b->value);
        a->Signal(0);
    }
};

// 40000+4 angle follower: the sum of the angle's moves, scaled by input 1.
class AngleFollower final : public Native {
    struct Block {
        float last, sum;
    };
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        auto* b = Running<Block>(a, event);
        if (!b)
            return;
        const float angle = F(a->GetInput(0));
        if (!a->active) {
            *b = {angle, angle};
            a->active = true;
            OutF(a, 0, b->last); // the block's first float
        } else {
            // Wrapping the last angle first makes the difference the short signed turn. From 3.1
            // to -3.1 the last angle becomes -3.183, so the move is 0.083, and a scale of 0.5 adds
            // about 0.042 to the sum.
            b->last = TASMOR_WrapNear(b->last, angle);
            b->sum += (angle - b->last) * F(a->GetInput(1));
            // Taking off one turn is enough while a single scaled move is shorter than a full turn
            // and the sum began within one.
            if (b->sum >= kTwoPi)
                b->sum -= kTwoPi;
            if (b->sum <= -kTwoPi)
                b->sum += kTwoPi;
            b->last = angle;
            OutF(a, 0, b->sum);
        }
        a->Signal(0);
    }
};

// 40000+5 vector spring and 40000+6 angle-triple spring.
template <bool kAngles> class VectorSpring final : public Native {
    struct Block {
        float value[3], velocity[3];
    };
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        auto* b = Running<Block>(a, event);
        if (!b)
            return;
        float target[3];
        std::memcpy(target, a->GetInput(0), sizeof target);
        if (!a->active) {
            std::memcpy(b->value, target, sizeof target);
            std::fill(b->velocity, b->velocity + 3, 0.0f);
            a->active = true;
        } else {
            float p[4][3];
            for (int k = 0; k < 4; ++k) {
                // The angle version takes a separate damping, stiffness, near distance and top
                // speed for each axis; the vector version takes one float for each and spreads it
                // over the three axes.
                if (kAngles) {
                    std::memcpy(p[k], a->GetInput(std::uint32_t(k + 1)), sizeof p[k]);
                } else {
                    const float v = F(a->GetInput(std::uint32_t(k + 1)));
                    std::fill(p[k], p[k] + 3, v);
                }
            }
            for (int i = 0; i < 3; ++i) {
                if (kAngles)
                    b->value[i] = TASMOR_WrapNear(b->value[i], target[i]);
                // Each axis is a spring of its own, so the top speed limits an axis and not the
                // length of the whole move.
                TASMOR_SpringStep(b->value[i], b->velocity[i], target[i], p[0][i], p[1][i], p[2][i],
                                  p[3][i], Cam().t);
            }
        }
        Out(a, 0, b->value, sizeof b->value);
        a->Signal(0);
    }
};

// 40000+7 distance zoom: the reference size over the distance from A to B.
class DistanceZoom final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        // All inputs go into the shared object before the event is looked at, so even a stop
        // updates them. Running is not used here because a block is needed only for the smoother.
        ZoomObject& o = gShared.zoom;
        o.kind = I(a->GetInput(0));
        o.k = F(a->GetInput(1));
        o.unused = F(a->GetInput(2));
        o.decay = F(a->GetInput(3));
        o.growth = F(a->GetInput(4));
        o.a = V(a->GetInput(5));
        // Only A is mirrored; B is used as the script gives it.
        if (Cam().mirror)
            o.a.z = -o.a.z;
        o.b = V(a->GetInput(6));
        const Vec d{o.a.x - o.b.x, o.a.y - o.b.y, o.a.z - o.b.z};
        const float length = Length(d);
        // A zero distance keeps the zoom (no division by zero).
        const bool measurable = length > 0;
        if (event == 1) {
            o.running = 0;
            a->active = false;
            a->Signal(1);
            return;
        }
        // The start sets a fresh smoother and a first zoom but writes no outputs. The zoom equals
        // input 1 at a distance of 4000 and grows as the distance shrinks: with an input of 1, a
        // distance of 2000 gives 2.
        if (event == 0) {
            auto* s = static_cast<TASMOR_ZoomSmoother*>(a->AllocBlock(sizeof(TASMOR_ZoomSmoother)));
            if (!s)
                return;
            *s = TASMOR_ZoomSmoother();
            o.running = 1;
            if (measurable)
                o.z = o.k / length * 4000;
            a->active = true;
            a->Signal(0);
            return;
        }
        if (event == 2) {
            // Kinds 0 and 10 use input 1 as the zoom itself, kind 1 follows the distance directly
            // and kind 2 follows it through the smoother. Other kinds leave the zoom unchanged.
            if (o.kind == 0 || o.kind == 10) {
                o.z = o.k;
            } else if (o.kind == 1 && measurable) {
                o.z = o.k / length * 4000;
            } else if (o.kind == 2 && measurable) {
                auto* s =
                    static_cast<TASMOR_ZoomSmoother*>(a->AllocBlock(sizeof(TASMOR_ZoomSmoother)));
                if (s) {
                    PresentationCamera& cam = Cam();
                    // This caps the camera's own time step, so natives that read it afterwards see
                    // the capped value too.
                    cam.t = std::min(cam.t, 10.0f);
                    // An A farther than 1800 from the centre along x selects the smoother's
                    // narrower tolerance.
                    o.z = TASMOR_ZoomStep(*s, o.k / length * 4000, cam.t, std::fabs(o.a.x) > 1800);
                }
            }
        }
        // The sums change once per activation, without regard to the time step. A zoom of 2 with
        // decay and growth both 0.1 takes 0.2 from the second and adds 0.15 to the first; the
        // third stays 0.
        o.acc[1] -= o.decay * o.z;
        o.acc[0] += o.z * o.growth * 0.75f;
        Out(a, 0, o.acc, sizeof o.acc);
        OutF(a, 1, o.z);
        a->Signal(2);
    }
};

// 40000+8 the nearest (mode 0) or farthest (mode 1) of the extra inputs.
class NearestPoint final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        PointObject& o = gShared.point;
        o.mode = I(a->GetInput(1));
        o.reference = V(a->GetInput(0));
        // Mode 3 means the nearest point to the camera's event 22 point instead of to input 0, so
        // it is turned into mode 0 once the reference is replaced.
        if (o.mode == 3) {
            const float* p = Cam().event22Point;
            o.reference = {p[0], p[1], p[2]};
            o.mode = 0;
        }
        if (event == 1) {
            a->active = false;
            return;
        }
        if (event != 0)
            return;
        a->active = true;
        // The candidates are the extra inputs, which follow the two declared ones from index 2.
        const std::uint32_t extra = a->context->ExtraInputValues(a);
        float best = o.mode == 0 ? 1e8f : 0.0f;
        for (std::uint32_t k = 0; k < extra; ++k) {
            const Vec p = V(a->GetInput(2 + k));
            const float d = Length({p.x - o.reference.x, p.y - o.reference.y, p.z - o.reference.z});
            // Strict comparisons keep the first of several equal distances. In the farthest search
            // a point exactly on the reference never qualifies, since the search starts at 0.
            if (o.mode == 0 ? d < best : d > best) {
                best = d;
                o.best = p;
            }
        }
        OutV(a, 0, o.best);
        a->Signal(0);
    }
};

// 40000+9 the carrier's (or the fighters') target with a lateral offset by
// the side that has the puck.
class CarrierTarget final : public Native {
    struct Inputs {
        std::int32_t mode;
        float offset[2]; // sides -1 and +1
        float speed, carrierLead, looseLead, delay, alt[2];
    };
    static Inputs Read(BehaviourActivation* a) {
        Inputs in{};
        in.mode = I(a->GetInput(0));
        in.offset[0] = F(a->GetInput(1));
        in.offset[1] = F(a->GetInput(2));
        in.speed = F(a->GetInput(3));
        in.carrierLead = F(a->GetInput(4));
        in.looseLead = F(a->GetInput(5));
        in.delay = F(a->GetInput(6));
        in.alt[0] = F(a->GetInput(7));
        in.alt[1] = F(a->GetInput(8));
        // Mirrored play exchanges the sides' offsets and negates them, so offsets of -300 and 500
        // become -500 and 300. Carrier then flips z again, which puts side +1 at -300, the value
        // given for side -1. The two return speeds change places with them.
        if (Cam().mirror) {
            std::swap(in.alt[0], in.alt[1]);
            const float minus = in.offset[0];
            in.offset[0] = -in.offset[1];
            in.offset[1] = -minus;
        }
        return in;
    }
    static float OffsetOf(const Inputs& in, int side) {
        return side == 0 ? 0.0f : in.offset[side < 0 ? 0 : 1];
    }
    // The target and base point of the carrier or the loose puck.
    static void Carrier(const Inputs& in, float& lateral, float goal, float speed, Vec& target,
                        Vec& base) {
        PresentationCamera& cam = Cam();
        // While the camera holds, both points are zero, and the lateral offset, the position
        // history and the stored script target stay untouched.
        if (cam.hold) {
            target = base = Vec();
            return;
        }
        const CAIObject* carrier = CarrierActor();
        const tPuck* puck = Puck();
        Vec lead;
        if (carrier) {
            const CFVector3& v = carrier->trajectory->velocity;
            lead = {v.x * in.carrierLead, v.y * in.carrierLead, v.z * in.carrierLead};
        } else if (puck) {
            lead = {puck->velocity[0] * in.looseLead, puck->velocity[1] * in.looseLead,
                    puck->velocity[2] * in.looseLead};
        }
        // The offset slides toward the goal at a steady speed, so a change of side doesn't jump.
        // The caller's block keeps it between activations.
        lateral = TASMOR_Approach(lateral, goal, speed, cam.t);
        // Actors are looked up by handle plus 9, and type 0 is the puck.
        int type = carrier ? carrier->handle + 9 : 0;
        // In phase 4 a loose puck doesn't take over: the camera stays on the last actor
        // remembered, without any lead.
        if (cam.phase == 4 && !carrier) {
            type = cam.focusType;
            lead = Vec();
        }
        // Only actors are remembered, never the puck's 0, so that phase 4 has someone to return
        // to.
        if (type != 0)
            cam.focusType = type;
        Vec p;
        // p starts at the origin, which is where the target stays if the lookup fails.
        Point(type, 0, 0, p);
        const float sample[3] = {p.x, p.y, p.z};
        TASMOR_HistorySample(carrier ? float(carrier->handle) : -1.0f, sample);
        const float sign = cam.mirror ? -1.0f : 1.0f;
        // The base is the plain position on the ground; the target adds lead and offset but
        // ignores the vertical lead. With p (100, 20, 50), a lead of (10, 0, 5) and an offset of
        // 30, mirrored play gives a base of (100, 0, -50) and a target of (110, 20, -85).
        base = {p.x, 0, sign * p.z};
        target = {p.x + lead.x, p.y, sign * (p.z + lateral + lead.z)};
        // TASMOR_ScriptTargetPoint starts from this point, so it stays behind as that function's
        // fallback.
        cam.scriptTarget[0] = target.x, cam.scriptTarget[1] = target.y,
        cam.scriptTarget[2] = target.z;
    }
    // The fighters' midpoint (the standing one while one is down); the angle
    // of the line between them.
    static void Fighters(Vec& target, float& angle) {
        const PresentationCamera& cam = Cam();
        Vec p1, p2;
        Point(cam.shotActors[0] + 9, 3, 0, p1);
        Point(cam.shotActors[1] + 9, 3, 0, p2);
        // Measured in the same way as the second angle of Angles, from the first fighter to the
        // second.
        angle = MATH_atan2(p2.x - p1.x, -(p2.z - p1.z));
        if (FightDown()) {
            target = FIGHT_Record().fighter[0].fightstate > 0 ? p2 : p1;
        } else {
            target = {(p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f, (p1.z + p2.z) * 0.5f};
        }
    }
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        auto* lateral = Running<float>(a, event);
        if (!lateral)
            return;
        const Inputs in = Read(a);
        Vec target, base;
        float angle = 0;
        if (!a->active) {
            // At the start the current side is settled without waiting for the delay, and the
            // offset begins at its goal, so the first target is already in place.
            gShared.side = {0, SideNow()};
            *lateral = OffsetOf(in, gShared.side.settled);
            if (in.mode == 1)
                Fighters(target, angle);
            else
                Carrier(in, *lateral, *lateral, 0, target, base);
            a->active = true;
            OutV(a, 0, target);
            OutV(a, 1, base);
            a->Signal(0);
            return;
        }
        TrackSide(in.delay);
        const int side = gShared.side.settled;
        const float goal = OffsetOf(in, side);
        float speed = in.speed;
        // A return to the centre has its own speed for each side it can come from: input 7 from
        // the side of offset[1], input 8 from the other. With offset[1] at 500 and a lateral
        // offset of -200 the signs differ, so alt[1] is used.
        if (goal == 0)
            speed = (*lateral < 0) != (in.offset[1] < 0) ? in.alt[1] : in.alt[0];
        if (in.mode == 1)
            Fighters(target, angle);
        else
            Carrier(in, *lateral, goal, speed, target, base);
        OutV(a, 0, target);
        OutV(a, 1, base);
        // The angle exists only in fighters mode, where in turn the base output stays zero.
        OutF(a, 2, in.mode == 1 ? angle : 0.0f);
        a->Signal(0);
    }
};

// 40000+10 a value that falls toward the low value while play is stopped
// (with the AutoZoom setting) and rises toward the high value otherwise.
class PlayBreakRate final : public Native {
    void Activate(BehaviourActivation* a, std::uint32_t event) override {
        auto* value = Running<float>(a, event);
        if (!value)
            return;
        RateObject& o = gShared.rate;
        for (int k = 0; k < 5; ++k)
            o.inputs[k] = F(a->GetInput(std::uint32_t(k)));
        const float low = o.inputs[1], falling = o.inputs[2], high = o.inputs[3],
                    rising = o.inputs[4];
        const ShellSettings* settings = SHELL_Settings();
        // Missing settings count as AutoZoom being off.
        const bool c = Cam().playBreak && settings && settings->autoZoom;
        if (!a->active) {
            // The start value counts only if it is nonzero and the condition already holds;
            // otherwise the native begins at the high value.
            const float start = F(a->GetInput(5));
            *value = start != 0 && c ? start : high;
            a->active = true;
        } else {
            const float t = Cam().t;
            const float goal = c ? low : high;
            // The clamps make the value land exactly on its goal. With low 0.2, high 1, a falling
            // rate of 0.05 and steps of 2, it goes 1, 0.9, 0.8 and so on down to 0.2. The stored
            // condition also lets a change of state by itself choose the direction.
            if (goal > *value || (o.condition && !c)) {
                *value = std::min(*value + t * rising, high);
            } else if (goal < *value || (!o.condition && c)) {
                *value = std::max(*value - t * falling, low);
            }
        }
        o.condition = c ? 1 : 0;
        OutF(a, 0, *value);
        a->Signal(0);
    }
};

void PutV(std::uint8_t* r, Vec v) {
    std::memcpy(r, &v, sizeof v);
}

// The first angle is negative when the direction points up, the second is 0 along negative z, and
// the third is always 0. A direction of (0, 100, -100) gives about (-0.785, 0, 0).
Vec Angles(Vec d) {
    return {-MATH_atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)), MATH_atan2(d.x, -d.z), 0};
}

// Each entry reads its arguments by position and writes its result to r. The lambdas capture
// nothing, so any state they need comes from the camera, the world or the globals.
const natives::FunctionEntry kFunctions[] = {
    {N(12),
     [](const void* const*, std::uint8_t* r, std::uint32_t) { natives::PutW(r, Cam().entity); }},
    {N(13),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         float offset[3];
         std::memcpy(offset, a[2], sizeof offset);
         float out[3];
         // Only the low byte of the code is used. The call also moves the camera's stored script
         // target, except for the event 22 code.
         TASMOR_ScriptTargetPoint(I(a[0]) & 0xFF, I(a[1]), offset, out);
         std::memcpy(r, out, sizeof out);
     }},
    {N(14), [](const void* const* a, std::uint8_t* r,
               std::uint32_t) { natives::PutF(r, F(a[0]) >= 0 ? 1.0f : -1.0f); }},
    {N(15), [](const void* const* a, std::uint8_t* r,
               std::uint32_t) { natives::PutF(r, F(a[0]) * kDegree); }},
    {N(16), [](const void* const* a, std::uint8_t* r, std::uint32_t) { PutV(r, Angles(V(a[0]))); }},
    {N(17),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         const Vec p = V(a[0]), q = V(a[1]);
         PutV(r, Angles({q.x - p.x, q.y - p.y, q.z - p.z}));
     }},
    {N(18),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         const float x = F(a[0]), lo = F(a[1]), hi = F(a[2]);
         natives::PutF(r, x < lo ? lo : (x > hi ? hi : x));
     }},
    {N(20),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         // A point on a vertical circle around c, with the angle in degrees. With angle 0, radius
         // 1000 and c at (0, 100, 200) the result is (0, 100, -800); mirrored play negates z,
         // giving 800.
         const float theta = F(a[0]) * kDegree, radius = F(a[1]);
         const Vec c = V(a[2]);
         const float cz = radius * MATH_cos(theta);
         PutV(r, {c.x, c.y + radius * MATH_sin(theta), Cam().mirror ? cz - c.z : c.z - cz});
     }},
    {N(21),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         PresentationCamera& cam = Cam();
         Vec p = V(a[2]);
         // The block word is used up by the first call that sees it, so input 3 serves for that
         // one call, and it takes precedence over a fighter being down.
         if (cam.blockWord) {
             p = V(a[3]);
             cam.blockWord = 0;
         } else if (FightDown()) {
             p = V(a[4]);
         }
         // Turns p about the vertical axis, with the angle in radians, and then adds the origin. A
         // quarter turn takes (0, 0, 100) to (100, 0, 0).
         const float angle = F(a[0]), s = MATH_sin(angle), c = MATH_cos(angle);
         const Vec o = V(a[1]);
         PutV(r, {p.x * c + p.z * s + o.x, p.y + o.y, p.z * c - p.x * s + o.z});
     }},
    {N(22), [](const void* const*, std::uint8_t* r,
               std::uint32_t) { natives::PutF(r, float(TASMOR_CarrierSide())); }},
    {N(23),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         natives::PutF(r, TASMOR_Remap(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4])));
     }},
    {N(24),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         natives::PutF(
             r, TASMOR_Parabola3(F(a[0]), F(a[1]), F(a[2]), F(a[3]), F(a[4]), F(a[5]), F(a[6])));
     }},
    {N(25),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         const Vec u = V(a[3]), v = V(a[4]);
         const float x = F(a[0]), lo = F(a[1]), hi = F(a[2]);
         PutV(r, {TASMOR_Remap(x, lo, hi, u.x, v.x), TASMOR_Remap(x, lo, hi, u.y, v.y),
                  TASMOR_Remap(x, lo, hi, u.z, v.z)});
     }},
    {N(26),
     [](const void* const* a, std::uint8_t* r, std::uint32_t) {
         const float x = F(a[0]), lo = F(a[1]), mid = F(a[2]), hi = F(a[3]);
         const Vec d = V(a[4]), e = V(a[5]), f = V(a[6]);
         PutV(r, {TASMOR_Parabola3(x, lo, mid, hi, d.x, e.x, f.x),
                  TASMOR_Parabola3(x, lo, mid, hi, d.y, e.y, f.y),
                  TASMOR_Parabola3(x, lo, mid, hi, d.z, e.z, f.z)});
     }},
    {N(27), [](const void* const*, std::uint8_t* r,
               std::uint32_t) { natives::PutW(r, gWorld->ArenaFlag() == 1 ? 1u : 0u); }},
    {N(28), [](const void* const* a, std::uint8_t* r,
               std::uint32_t) { std::memcpy(r, gWorld->ArenaFlag() == 1 ? a[1] : a[0], 4); }},
    {N(29),
     [](const void* const* a, std::uint8_t* r, std::uint32_t extra) {
         // The argument array holds the declared seven and the extra ones.
         float points[kMaxCurvePoints][2];
         // Three points are declared and every two extra arguments add one; an odd one left over
         // is ignored. Four extra arguments make 5 points, read from arguments 1 to 10. The cap
         // keeps the count within the local array.
         const int count = std::min<int>(3 + int(extra / 2), kMaxCurvePoints);
         for (int n = 0; n < count; ++n) {
             points[n][0] = F(a[1 + 2 * n]);
             points[n][1] = F(a[2 + 2 * n]);
         }
         natives::PutF(r, TASMOR_Piecewise(F(a[0]), points, count));
     }},
};

template <typename T> BehaviourImpl* Make() {
    return new T;
}

} // namespace

void TASMOR_SetWorld(ITasmorWorld* world) {
    // The pointer is kept, not a copy, so the world must stay alive until another is set. Null
    // brings back the empty world.
    gWorld = world ? world : &gNoWorld;
}

void TASMOR_SpringStep(float& value, float& velocity, float target, float damping, float stiffness,
                       float nearDistance, float maxSpeed, float t) {
    // Close to the target the pull is softened by moving the target toward the value: with a near
    // distance of 100 and 50 left to go, the spring aims only 25 ahead. In the last twentieth it
    // aims at the value itself, and only damping acts.
    if (nearDistance > 0) {
        const float l = std::fabs(target - value);
        if (l < nearDistance) {
            const float f = l / nearDistance;
            target = f <= 0.05f ? value : value + f * (target - value);
        }
    }
    // Time is cut into steps of a tenth and a remainder is dropped: 2.57 gives 25 steps, and less
    // than a tenth gives none. The cap at 12 keeps a long frame to 120 steps.
    const int steps = int(std::rint(std::min(t, 12.0f) * 10 - 0.499999f));
    float r = value - target;
    for (int i = 0; i < steps; ++i) {
        // The position moves by the velocity from before this step, so the order matters. From
        // rest with r 10 and damping and stiffness 1, the first step only sets the velocity to -1,
        // and the second brings r to 9.9.
        float v = velocity - (velocity * damping + r * stiffness) * 0.1f;
        if (v < -maxSpeed)
            v = -maxSpeed;
        r += velocity * 0.1f;
        velocity = std::min(maxSpeed, v);
    }
    value = target + r;
}

// Shifts by one turn at most, so the result is within half a turn of the reference only if the two
// angles were no more than 3 pi apart.
float TASMOR_WrapNear(float angle, float reference) {
    const float d = angle - reference;
    if (d > kPi)
        return angle - kTwoPi;
    if (d < -kPi)
        return angle + kTwoPi;
    return angle;
}

float TASMOR_Approach(float current, float target, float speed, float time) {
    if (current == target)
        return target;
    const float next = current + time * speed * (target > current ? 1.0f : -1.0f);
    // A step that would bring the value no closer, such as one of zero length, gives the target
    // itself.
    return std::fabs(current - target) <= std::fabs(next - target) ? target : next;
}

// Values outside the range are held at its ends, and a range of zero width gives u. A descending
// range is turned round with its outputs: 12 in the range 20 to 10, mapped to 0 to 1, gives 0.8.
float TASMOR_Remap(float x, float a, float b, float u, float v) {
    if (a == b)
        return u;
    float lo = a, hi = b, ulo = u, uhi = v;
    if (a > b) {
        std::swap(lo, hi);
        std::swap(ulo, uhi);
    }
    x = std::clamp(x, lo, hi);
    return ulo + (x - lo) / (hi - lo) * (uhi - ulo);
}

float TASMOR_Parabola3(float x, float a, float b, float c, float d, float e, float f) {
    x = x < a ? a : (x > c ? c : x);
    float o = x - b;
    // A zero-width half maps to its end rather than dividing by zero.
    if (o < 0)
        o = b - a != 0 ? o / (b - a) : -1.0f;
    if (o > 0)
        o = c != 0 ? o / c : 1.0f;
    // As a function of o the curve passes through d at -1, e at 0 and f at 1. With d, e and f at
    // 0, 1 and 4, r is 2 and those three values come out exactly.
    const float r = (f - d) / 2;
    return e + o * (r + o * (d + r - e));
}

float TASMOR_Piecewise(float x, const float (*points)[2], int count) {
    if (count <= 0)
        return 0;
    // Points may run up or down in x, and descending ones are read from the back. Only the first
    // two are compared, so the rest must keep the same direction.
    const bool reversed = count > 1 && points[0][0] > points[1][0];
    auto px = [&](int i) { return points[reversed ? count - 1 - i : i][0]; };
    auto py = [&](int i) { return points[reversed ? count - 1 - i : i][1]; };
    if (x <= px(0))
        return py(0);
    if (x >= px(count - 1))
        return py(count - 1);
    for (int i = 0; i + 1 < count; ++i) {
        const float x0 = px(i), x1 = px(i + 1);
        if (x >= x0 && x <= x1) {
            // Two points with the same x would otherwise divide by zero.
            if (x1 == x0)
                return py(i);
            return py(i) + (x - x0) / (x1 - x0) * (py(i + 1) - py(i));
        }
    }
    // Reached when no segment holds x, as with a NaN.
    return py(count - 1);
}

int TASMOR_CarrierSide() {
    const CAIObject* carrier = CarrierActor();
    if (!carrier)
        return 0;
    // Team 0 is side 1 and any other team is side -1; 0 is left for a puck without a carrier.
    return carrier->team == 0 ? 1 : -1;
}

void TASMOR_ScriptTargetPoint(int code, int bone, const float offset[3], float out[3]) {
    PresentationCamera& cam = TASMOR_Writable();
    // Starting from the last script target gives a failed lookup something to build on.
    Vec p{cam.scriptTarget[0], cam.scriptTarget[1], cam.scriptTarget[2]};
    const Vec o{offset[0], offset[1], offset[2]};
    if (code == TASMOR_TARGET_EVENT22) {
        const float* e = cam.event22Point;
        out[0] = e[0] + o.x;
        out[1] = e[1] + o.y;
        // The z offset pushes away from the centre line on either side: an offset of 20 takes -100
        // to -120 and 100 to 120.
        out[2] = e[2] < 0 ? e[2] - o.z : e[2] + o.z;
        return;
    }
    // For these codes the offset isn't a plain vector: x is a sideways shift signed by the
    // carrier's team, y scales the carrier's velocity and z scales the loose puck's. The vertical
    // part of the lead is dropped.
    if (code == TASMOR_TARGET_CARRIER || code == TASMOR_TARGET_CARRIER + 1) {
        const CAIObject* carrier = CarrierActor();
        const tPuck* puck = Puck();
        Vec lead;
        float s = 0;
        if (carrier) {
            Point(carrier->handle + 9, bone, 0, p);
            const CFVector3& v = carrier->trajectory->velocity;
            lead = {v.x * o.y, v.y * o.y, v.z * o.y};
            s = o.x * (carrier->team == 0 ? 1.0f : -1.0f);
        } else {
            Point(0, bone, 0, p);
            if (puck)
                lead = {puck->velocity[0] * o.z, puck->velocity[1] * o.z, puck->velocity[2] * o.z};
        }
        p = {p.x + lead.x, p.y, p.z + lead.z + s};
    } else {
        // The focus code stands for the camera's focus actor; any other code is used directly as
        // the target type.
        const int type = code == TASMOR_TARGET_FOCUS ? cam.focusActor + 9 : code;
        // Code 0 is the puck lifted by the bone selector's value.
        const float height = code == 0 ? float(bone) : 0.0f;
        Point(type, code == 0 ? -1 : bone, height, p);
        p = {p.x + o.x, p.y + o.y, p.z + o.z};
    }
    out[0] = cam.scriptTarget[0] = p.x;
    out[1] = cam.scriptTarget[1] = p.y;
    out[2] = cam.scriptTarget[2] = p.z;
}

// Holds the zoom still until the target has stayed outside a tolerance for long enough, then
// speeds toward it until it gets there. Small or brief changes of distance therefore don't make
// the picture breathe.
float TASMOR_ZoomStep(TASMOR_ZoomSmoother& s, float target, float t, bool farSide) {
    if (!s.used) {
        s = TASMOR_ZoomSmoother();
        s.value = target;
        s.used = 1;
    }
    t = std::min(t, 10.0f);
    // A zoom of 0 has no ratio, so 2 is used, which always counts as outside the tolerance.
    const float q = s.value != 0 ? target / s.value : 2.0f;
    const bool outside = q < 0.8f || q > 1.2f || (farSide && (q < 0.95f || q > 1.05f));
    if (!s.moving) {
        // The wait starts again as soon as the target is back within tolerance. With steps of 2,
        // the move begins on the 26th step outside in a row, when the time reaches 52.
        s.time += t;
        if (!outside)
            s.time = 0;
        else if (s.time > 50)
            s.moving = 1;
    }
    if (s.moving) {
        // Once moving, the tolerance is no longer consulted. A change of sign in the distance
        // means the target was reached or passed, so the zoom lands on it exactly and the wait and
        // velocity are cleared for the next move.
        const float before = s.value - target;
        const float push = t * s.velocity + (target - s.value);
        s.velocity += 0.000005f * t * (push > 0 ? 1.0f : (push < 0 ? -1.0f : 0.0f));
        s.value += t * s.velocity;
        const float after = s.value - target;
        if ((before < 0) != (after < 0) || after == 0) {
            s.value = target;
            s.moving = 0;
            s.velocity = 0;
            s.time = 0;
        }
    }
    return s.value;
}

void TASMOR_RegisterNatives() {
    BehaviourLibrary* library = natives::RegisterFunctions(
        TASMOR_LIBRARY, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
    // Without a library there is nothing to attach the behaviours to, so none are made.
    if (!library)
        return;
    const struct {
        std::uint16_t item;
        BehaviourImpl* (*make)();
    } behaviours[] = {
        {2, Make<FloatSpring<false>>},  {3, Make<FloatSpring<true>>},  {4, Make<AngleFollower>},
        {5, Make<VectorSpring<false>>}, {6, Make<VectorSpring<true>>}, {7, Make<DistanceZoom>},
        {8, Make<NearestPoint>},        {9, Make<CarrierTarget>},      {10, Make<PlayBreakRate>},
    };
    // One object is made for each native and serves all its activations, which is why values of a
    // single activation belong in its block and not in members.
    for (const auto& b : behaviours)
        natives::RegisterBehaviour(library, N(b.item), b.make());
    natives::Report(library);
}

void TASMOR_FreeNativeBuffers() {
    // Also forgets the settled side, the zoom sums and the last chosen point. Blocks held by
    // activations are not touched.
    gShared = Shared();
}
