/*
 * Keeps the movement orders in one array indexed by handle and works out how fast each owner may
 * go. AI_CreateTacticians must run first; it allocates the array and links orders and actors both
 * ways. SetTarget stores a destination and measures the distance once, and the arrival test reads
 * that stored distance. Update recomputes top speed and then acceleration from the owner's kind,
 * ratings, tuning and speed class.
 */
#include "cmn/ai/core/tactician.h"

#include <new>

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/fieldtable.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/statevisitor.h"
#include "lib/platform/math/trig.h"

namespace {
CTactician* s_tacticians = nullptr;

// Walked by the objects' declared walk (value 1) and the whole state, the
// target actor as an actor handle.
constexpr std::uint32_t kMask = 2 | FIELD_WHOLE_ONLY;
const FieldDesc kFields[] = {
    FIELD(CTactician, target, FIELD_VECTOR3, kMask),
    FIELD(CTactician, targetDistance, FIELD_FLOAT, kMask),
    FIELD(CTactician, arriveMode, FIELD_INT, kMask),
    FIELD(CTactician, targetActor, FIELD_AIOBJECT, FIELD_WHOLE_ONLY),
    FIELD(CTactician, speedClass, FIELD_INT, kMask),
    FIELD(CTactician, topSpeed, FIELD_FLOAT, kMask),
    FIELD(CTactician, acceleration, FIELD_FLOAT, kMask),
    FIELD(CTactician, facingMode, FIELD_INT, kMask),
    FIELD(CTactician, arrivalLatch, FIELD_BOOL, kMask),
    FIELD(CTactician, freeToMove, FIELD_INT, kMask),
};

// e + (1 - e) x energy / 4096.
float energyFactor(const CAIObject* a) {
    // With e 0.5, an energy of 2048 gives 0.75 and 4096 gives 1; an empty actor still keeps the
    // fraction e.
    const float e = AI_GetTuning().minEnergyFraction;
    return e + (1 - e) * static_cast<float>(AI_GetEnergy(a)) / 4096.0f;
}

int teamOf(const CAIObject* a) {
    return a->team == 1 ? 1 : 0;
}
} // namespace

CTactician::CTactician() {
    FIELDTABLE_Register(&fieldTable, kFields, int(sizeof kFields / sizeof kFields[0]));
}

CTactician::~CTactician() {
    FIELDTABLE_Unregister(&fieldTable);
}

float CTactician::AccelerationCurve(float r) {
    // About 1.42 at rest, a peak near 1.74 at a fifth of top speed, 1.25 at half and 0.15 at full
    // speed, so the gain fades as the actor nears his limit.
    return 1.4202797f + r * (3.4329836f + r * (-10.3875294f + r * 5.6818180f));
}

void CTactician::SetTarget(float x, float y, float z) {
    target[0] = x;
    target[1] = y;
    target[2] = z;
    const float* p = AI_Traj(owner).position;
    targetDistance = owner ? MATH_length2d(p[0] - x, p[2] - z) : 0.0f;
    const CAIStateMachine* m = owner ? AI_GetStateMachine(owner->handle) : nullptr;
    // Only an owner whose state machine is in the animation state is not free; one without a
    // machine counts as free.
    freeToMove = !m || m->current != CPlayAnimState::Get() ? 1 : 0;
}

float CTactician::GetArriveRadius() const {
    return arriveMode >= 0 && arriveMode < 5 ? kArriveRadius[arriveMode] : kArriveRadius[1];
}

bool CTactician::HasArrived() const {
    // What remains beyond the arrive radius. In mode 1 (radius 480) a distance of 483 leaves 3 and
    // has arrived, while 484 leaves 4 and has not; mode 2 has radius 0 and no tolerance.
    float d = targetDistance - GetArriveRadius();
    if (d < 0)
        d = 0;
    return arriveMode == 2 ? d <= 0 : d < kArriveTolerance;
}

bool CTactician::UpdateArrivalLatch() {
    if (GAME_IsPlayStopped()) {
        arrivalLatch = 0;
        return false;
    }
    // Result 2 sets the latch, 1 keeps whatever it was and 0 clears it, so an actor who has
    // arrived stays so through the middle result. Any other result answers false but leaves the
    // latch alone.
    switch (owner ? owner->EvaluatePosition() : 0) {
    case 0:
        arrivalLatch = 0;
        return false;
    case 1:
        return arrivalLatch != 0;
    case 2:
        arrivalLatch = 1;
        return true;
    default:
        return false;
    }
}

void CTactician::Update() {
    UpdateTopSpeed();
    UpdateAcceleration();
}

void CTactician::UpdateTopSpeed() {
    const AITuning& t = AI_GetTuning();
    topSpeed = t.baseTopSpeed;
    if (!owner)
        return;
    if (owner->kind == 5) {
        topSpeed = t.baseTopSpeed * 3.0f;
        return;
    }
    const int team = teamOf(owner);
    const float rating = Skater::GetRatingScaled(SKATER_Get(owner->handle), 0, 0);
    topSpeed = (t.baseTopSpeed + rating * t.topSpeedRange) * t.gameSpeed * t.teamSpeed[team];
    if (owner->kind == 0 && speedClass == 3) {
        const float f = AITUNE_GetTeamBurst(team) * energyFactor(owner);
        // A burst is applied only when it does not slow the actor: 1.2 at energy factor 0.9 gives
        // 1.08 and counts, at 0.75 it gives 0.9 and is ignored.
        if (f >= 1)
            topSpeed *= f;
    }
}

void CTactician::UpdateAcceleration() {
    const AITuning& t = AI_GetTuning();
    float a = t.baseAcceleration;
    if (!owner || owner->kind == 1) {
        acceleration = a;
        return;
    }
    if (owner->kind == 5) {
        // A negative class leaves the base acceleration, and one above 3 uses the last factor.
        if (speedClass >= 0)
            a *= kRefereeClassFactor[speedClass < 4 ? speedClass : 3];
        acceleration = a;
        return;
    }
    a += Skater::GetRatingScaled(SKATER_Get(owner->handle), 1, 0) * t.accelerationRange;
    // This reference speed leaves out the game and team speed factors used for topSpeed, so the
    // ratio can pass 1 and is clamped before it enters the curve.
    const float full = t.baseTopSpeed + t.topSpeedRange;
    float r = full > 0 ? *AI_Traj(owner).speed / full : 1.0f;
    r = r < 0 ? 0 : r > 1 ? 1 : r;
    a *= AccelerationCurve(r);
    if (speedClass == 3)
        a *= t.sprintAcceleration;
    else if (speedClass == 1)
        a *= 0.5f;
    acceleration = a * energyFactor(owner);
}

void CTactician::Describe(CStateVisitor* v) {
    v->PushObject("CTactician", this);
    v->Visit(&fieldTable);
    v->PopObject();
}

bool CTactician::SteerToTarget(CAIObject* actor) {
    CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    CAIStateMachine* m = actor ? AI_GetStateMachine(actor->handle) : nullptr;
    if (!t || !m)
        return false;
    AITrajView tr = AI_Traj(actor);
    const CAngle want(MATH_atan2(t->target[0] - tr.position[0], t->target[2] - tr.position[2]));
    // The wanted heading is stored even when the actor is within 30 degrees of it and no turn
    // follows.
    m->desiredHeading = want;
    const CAngle d = want - tr.Heading();
    if (CAngle::Magnitude(d) <= kAnglePi / 6)
        return false;
    const float step = AI_GetTuning().steerDegrees * kAngleDegree;
    // The difference wraps round the circle, so a value below half a turn means the short way is
    // positive. The step is fixed, and heading and facing turn by the same amount, which keeps the
    // angle between them.
    const CAngle turn(d.value < kAnglePi ? step : -step);
    tr.TurnHeading(turn);
    tr.SetFacing(tr.Facing() + turn);
    return true;
}

CTactician* AI_GetTactician(int handle) {
    return s_tacticians && handle >= 0 && handle < AI_HANDLES ? &s_tacticians[handle] : nullptr;
}

bool AI_CreateTacticians() {
    // An existing array is kept, so a repeated call only links the owners and actors again.
    if (!s_tacticians)
        s_tacticians = new (std::nothrow) CTactician[AI_HANDLES];
    if (!s_tacticians)
        return false;
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h) {
        s_tacticians[h].owner = AI_GetSkating(h);
        if (CAIObject* a = AI_GetObject(h))
            a->tactician = &s_tacticians[h];
    }
    return true;
}

void AI_DestroyTacticians() {
    // The actors' pointers into the array are cleared before it is freed, as they would dangle
    // otherwise; a pointer to some other order is left alone.
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIObject* a = AI_GetObject(h); a && s_tacticians && a->tactician == &s_tacticians[h])
            a->tactician = nullptr;

    delete[] s_tacticians;
    s_tacticians = nullptr;
}

void AI_ResetTacticians() {
    if (!s_tacticians)
        return;
    // The owner links survive, so no new creation is needed, and freeToMove keeps its value until
    // the next SetTarget.
    for (int h = 0; h < AI_HANDLES; ++h) {
        CTactician& t = s_tacticians[h];
        t.target[0] = t.target[1] = t.target[2] = 0;
        t.targetActor = nullptr;
        t.targetDistance = 0;
        t.topSpeed = t.acceleration = 0;
        t.facingMode = 0;
        t.arrivalLatch = 0;
        t.arriveMode = 1;
        t.speedClass = 2;
    }
}
