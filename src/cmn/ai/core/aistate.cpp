/*
 * Drives skaters through behaviour states that are single objects shared by the actors, so what
 * differs between actors lives in the CAIStateMachine, the control record and the trajectory
 * passed in. On entry a skating state picks an animation and a start frame, then issues both
 * through CAIState::IssueRequest; the later steps aim, brake or turn the trajectory and ask the
 * machine for another state. The speed limits are static and common to the skating states, so
 * SetReference affects them together. The states must be created before a machine can request one.
 * Number lookups for states and move callbacks, and the step that runs an actor's ordered action,
 * complete it.
 */
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/teamcalls.h"

#include <new>

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aituning.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/skatehelpers.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/namedfunctions.h"
#include "lib/platform/core/print.h"
#include "lib/platform/math/trig.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
using namespace skatehelp;
constexpr float kRate = 30.0f; // ticks per second

SAIControl* controlOf(const CAIObject* a) {
    return a ? AI_GetControlRecord(a->handle) : nullptr;
}

// Measured in the ice plane with the x difference first, so angle zero points along +z; height is
// ignored.
CAngle directionTo(const float from[3], const float to[3]) {
    return CAngle(MATH_atan2(to[0] - from[0], to[2] - from[2]));
}

bool computerControlled(const CAIObject* a) {
    return a->controller < 0;
}

// The puck's position, or its carrier's while somebody carries it.
const float* puckOrCarrier() {
    if (Skater* c = SKATER_Get(g_PuckPossession.carrier))
        return c->position;
    const tPuck* p = PUCK_Get();
    return p ? p->position : nullptr;
}

// Counts down the constructions still allowed before make reports a failure; zero turns it off.
// States that already exist return earlier and do not count.
int s_failafter = 0;
// The new pointer is dropped here, so a state's constructor has to register the object for
// T::Get() to find it.
template <class T> bool make() {
    if (T::Get())
        return true;
    if (s_failafter > 0 && --s_failafter == 0)
        return false;
    return new (std::nothrow) T() != nullptr;
}
// Deleting null does nothing, so this also works on a set that was only partly created.
template <class T> void unmake() {
    delete T::Get();
}
} // namespace

// The current animation

CAnimRequest* AI_GetAnimRequest(const CAIObject* actor) {
    // A request attached to the biped itself wins over the one the player manager keeps for his
    // handle.
    if (const auto* b = CLASS_cast<const tThinkingBiped*>(actor); b && b->animRequest)
        return static_cast<CAnimRequest*>(b->animRequest);
    if (!actor || actor->handle >= kPlayerRequests || !PLAYERANIM_GetManager())
        return nullptr;
    return PLAYERANIM_GetRequest(actor->handle);
}

// A snapshot for one tick. Without an active controller, has stays unset and the defaults stand;
// the drive values are filled only when the controller is a CPlayerAnimCtrl.
AICurrentAnim AI_GetCurrentAnim(const CAIObject* actor) {
    AICurrentAnim c;
    const CAnimRequest* r = AI_GetAnimRequest(actor);
    const CAnimCtrl* n = r ? r->active : nullptr;
    if (!n)
        return c;
    c.has = true;
    c.id = static_cast<std::int32_t>(n->tag);
    c.frame = n->currentFrame;
    c.length = n->frameCount;
    c.done = n->IsDone();
    c.nodeFlags = n->flags;
    if (const auto* p = CLASS_cast<const CPlayerAnimCtrl*>(n)) {
        c.driveSpeed = p->speed;
        c.driveTurn = p->facingChange;
        c.driveDirection = p->relativeDirection;
    }
    return c;
}

// CAIState

CAIState::CAIState(std::uint32_t flags, AnimCallback end, float r, std::uint8_t loco)
    : animFlags(flags), endCallback(end), rate(r), locomotion(loco) {}

void CAIState::Move(CAIStateMachine& m) {
    if (m.moveCallback && m.owner)
        m.moveCallback(m.owner);
}

void CAIState::StartAnim(CAIStateMachine& m, std::int32_t id, float start, float blend) {
    IssueRequest(m, id, animFlags, rate, start, blend, endCallback);
}

// The single way from a state to the actor's animation request. It returns early for a missing or
// script-driven owner, an unknown animation or a missing request, and then the running animation
// is left untouched.
void CAIState::IssueRequest(CAIStateMachine& m, std::int32_t id, std::uint32_t flags, float r,
                            float start, float blend, AnimCallback end) {
    CAIObject* owner = m.owner;
    if (!owner || owner->scriptDriven)
        return;
    if (!end)
        end = AIACTION_EndOnTime;
    flags |= 0x2;
    const auto* biped = CLASS_cast<const tThinkingBiped*>(owner);
    // Bit 0x8 follows the stick side alone: it is set or cleared here whatever the caller passed.
    if (biped && biped->StickSide() == 1)
        flags |= 0x8;
    else
        flags &= ~0x8u;
    const void* const* anim = PLAYERBANK_GetAnimVector(id);
    if (!anim) {
        // Shared by all actors and ids, so only the first missing animation is printed.
        static bool reported = false;
        if (!reported)
            PRINT(PRINT_ALERT, "CAIState::IssueRequest - no animation %d in the bank\n", id);
        reported = true;
        return;
    }
    CAnimRequest* request = AI_GetAnimRequest(owner);
    if (!request)
        return;
    // Play takes the inverse of the rate: r = 2 passes 0.5. A rate must therefore not be zero.
    request->Play(anim, 3, static_cast<std::uint32_t>(id), flags, 1.0f / r, start, blend, end);
    // A played request only takes its controller when started.
    request->Activate();
    request->Update();
    // The second flags start from zero with each request, so a caller that wants them set must do
    // so after this call.
    if (auto* part = CLASS_cast<CPlayerAnimPart*>(request->part))
        part->SetFlags2(0, 0);
}

// CAISkateState

constexpr float kStartReference = 55.0f;
float CAISkateState::s_referenceTopSpeed = kStartReference;
float CAISkateState::s_hardBraking = 1.8f;
float CAISkateState::s_softBraking = kStartReference / (kRate * 2.75f);
float CAISkateState::s_hardAcceleration = kStartReference / (kRate * 0.85f);

// The limits are per tick: facing may make a half turn in about 18 ticks, or 9.9 degrees a tick,
// and heading in 30 ticks, or 6 degrees a tick. Bits 0x42 are added to whatever flags the derived
// state gives.
CAISkateState::CAISkateState(std::uint32_t flags, AnimCallback end, float r, std::uint8_t loco)
    : CAIState(flags | 0x42, end, r, loco), facingLimit(kAnglePi / (0.6060606f * kRate)),
      headingLimit(kAnglePi / kRate) {}

// Soft braking and hard acceleration scale with the reference, while hard braking stays 1.8.
// Change the initial values above along with these formulas.
void CAISkateState::SetReference(float reference) {
    s_referenceTopSpeed = reference;
    s_hardBraking = 1.8f;
    s_softBraking = reference / (kRate * 2.75f);
    s_hardAcceleration = reference / (kRate * 0.85f);
}

// The faster side sets the reference for both, so the two teams share the same fast and slow
// thresholds.
void CAISkateState::SetSpeedConstants() {
    const float a = AITUNE_GetSideTopSpeed(0), b = AITUNE_GetSideTopSpeed(1);
    SetReference(a > b ? a : b);
}

void CAISkateState::Aim(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    const CTactician* t = orderOf(m);
    // Within 24 units the direction to the target would swing widely with small movements, so the
    // present facing is kept and the turn angle becomes zero.
    if (!t || t->targetDistance < 24.0f)
        m.desiredHeading = tr.Facing();
    else
        m.desiredHeading = directionTo(tr.position, t->target);
    m.turnAngle = m.desiredHeading - tr.Facing();
    AI_UpdatePuckNearFlag(m.owner);
}

// ChooseAnim has to run before GetStartFrame, because a state may leave the start frame in the
// machine while choosing, as CGoalieIdleState does.
void CAISkateState::Enter(CAIStateMachine& m) {
    const std::int32_t id = ChooseAnim(m);
    const float start = GetStartFrame(m);
    m.currentBlend = m.nextBlend;
    StartAnim(m, id, start, m.currentBlend);
}

// Clears what the state left in the machine, so that the next one enters with start frame 0 and a
// blend of 6 unless something sets them afterwards.
void CAISkateState::Exit(CAIStateMachine& m) {
    if (!m.owner)
        return;
    m.startFrame = 0;
    m.word9 = 0;
    m.endFrame = 0;
    m.word11 = 0;
    m.nextBlend = 6.0f;
    m.facingAtExit = AI_Traj(m.owner).Facing();
}

void CAISkateState::StartAnim(CAIStateMachine& m, std::int32_t id, float start, float blend) {
    // Drops a callback left by CPlayAnimState, which would otherwise remain in the machine and
    // move the actor under the new state.
    m.moveCallback = nullptr;
    if (!AI_IsInLockedMove(m.owner))
        AI_ClearLink(m.owner);
    if (SAIControl* c = controlOf(m.owner)) {
        c->flags &= ~(0x40u | 0x2u | 0x1u | 0x400u | 0x4u | 0x10u);
        c->actionKind = 0;
        c->flags &= ~0x100u;
        c->actionData = 0;
        c->animEventA = c->animEventB = -1;
        c->actionStep = 0;
    }
    IssueRequest(m, id, animFlags, rate, start, blend, endCallback);
    // A negative end frame asks for the last frame of the animation. It is resolved only after the
    // request is issued, when the length is that of the new animation: 40 frames give 39.
    if (m.endFrame < 0) {
        const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
        if (cur.has)
            m.endFrame = cur.length - 1;
    }
    // These animations need the first of the second flags, which IssueRequest has just zeroed, so
    // the switch must stay after it.
    switch (id) {
    case 40:
    case 376:
    case 377:
    case 380:
    case 388:
    case 455:
    case 602:
    case 642:
        if (CAnimRequest* r = AI_GetAnimRequest(m.owner))
            if (auto* part = CLASS_cast<CPlayerAnimPart*>(r->part))
                part->SetFlags2(1, 0);
        break;
    default:
        break;
    }
}

// Returns true when an animation was issued. The same id is issued again once the running one is
// done, and the choice is made before Aim, so it sees the turn angle of the earlier aim.
bool CAISkateState::RestartIfChanged(CAIStateMachine& m) {
    const std::int32_t id = ChooseAnim(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    if (cur.has && !cur.done && id == cur.id)
        return false;
    Aim(m);
    m.currentBlend = m.nextBlend;
    const float start = GetStartFrame(m);
    StartAnim(m, id, start, m.currentBlend);
    return true;
}

// Returns a change of speed per tick, negative in each case. Mode 1 brakes at half strength
// (-0.9), modes 2 and 3 at full strength (-1.8), and other modes spread the loss over the given
// frames, or over the rest of the animation if frames is not positive.
float CAISkateState::GetBrakeDecelForMode(const CAIObject* actor, int mode, float frames) const {
    if (mode == 1)
        return -0.5f * s_hardBraking;
    if (mode == 2 || mode == 3)
        return -s_hardBraking;
    const float n = frames > 0 ? frames : AI_GetCurrentAnim(actor).Remaining();
    if (n <= 0)
        return -s_softBraking;
    // Reaches the slow speed just as the frames run out: from 30 down to 20 in 10 frames gives -1
    // a tick. An actor already at or below the slow speed gets a non-negative result, and soft
    // braking replaces it.
    const float d = (s_referenceTopSpeed * slowFactor - *AI_Traj(actor).speed) / n;
    return d >= 0 ? -s_softBraking : d;
}

// The order's speed class serves as the braking mode; an actor without a tactician brakes hard.
float CAISkateState::GetBrakeDecel(const CAIObject* actor, float frames) {
    const CTactician* t = actor ? AI_GetTactician(actor->handle) : nullptr;
    return GetBrakeDecelForMode(actor, t ? t->speedClass : 2, frames);
}

float CAISkateState::GetSkateAccel(const CAIStateMachine& m) const {
    const CTactician* t = orderOf(m);
    return t ? t->acceleration * 1.3f : 0.0f;
}

// Both this and IsSlow compare strictly, so a speed exactly on a threshold is neither fast nor
// slow.
bool CAISkateState::IsFast(const CAIStateMachine& m) const {
    return s_referenceTopSpeed * fastFactor < *AI_Traj(m.owner).speed;
}

bool CAISkateState::IsSlow(const CAIStateMachine& m) const {
    return s_referenceTopSpeed * slowFactor > *AI_Traj(m.owner).speed;
}

// Matches playback to the skater's real speed: moving at 30 with an animation that drives 20 gives
// 1.5.
float CAISkateState::GetAnimRate(const CAIObject* actor, bool capture) {
    // Capturing the animation's motion into the trajectory comes with the
    // skeleton trajectories; the rate rule reads the controller's drive.
    (void)capture;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    if (!cur.has)
        return 1.0f;
    const float v = *AI_Traj(actor).speed;
    const float d = cur.driveSpeed;
    const float diff = v - d;
    // Differences below 1 and near-standstill speeds play at the normal rate. The test on d also
    // keeps the division below away from zero.
    if ((diff < 0 ? -diff : diff) < 1.0f || d <= 0.1f || v < 1.0f)
        return 1.0f;
    const float q = v / d;
    return q <= 0.01f || q >= 10.0f ? 1.0f : q;
}

// Returns this tick's change of facing for a skater pivoting backwards. Keeping him turned towards
// the target actor, or else the puck, as seen from the net comes first; lining his back up with
// the desired heading comes second.
CAngle CAISkateState::PivotFacingStep(CAIStateMachine& m) const {
    CAIObject* owner = m.owner;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(owner);
    const auto* biped = CLASS_cast<const tThinkingBiped*>(owner);
    const CAIObject* net = AI_GetNet(biped && biped->attacksPositive ? 44 : 45);
    const float* to = t && t->targetActor ? AI_Traj(t->targetActor).position : puckOrCarrier();
    if (!to)
        return CAngle(0.0f);
    const CAngle a = directionTo(AI_Traj(net).position, to);
    const CAngle d = a - tr.Facing();
    const float mag = CAngle::Magnitude(d);
    const float band = pivotBand.value;
    // Outside the band he turns back by the excess, at most one step. With a band of 30 degrees
    // and a step of 10, an error of 35 turns him 5 and an error of 60 turns him 10.
    if (mag > band) {
        float step = mag - band < pivotStep.value ? mag - band : pivotStep.value;
        return CAngle(d.value < kAnglePi ? step : -step);
    }
    // Inside the band he turns towards the reverse of the desired heading. He holds still when
    // that is within one step, or when the step would carry him out of the band and make the rule
    // above pull him back.
    const CAngle g = (m.desiredHeading + CAngle(kAnglePi)) - tr.Facing();
    const CAngle step(g.value >= kAnglePi ? -pivotStep.value : pivotStep.value);
    if (CAngle::Magnitude(g) <= pivotStep.value ||
        CAngle::Magnitude(a - (tr.Facing() + step)) > band)
        return CAngle(0.0f);
    return step;
}

// Shared operations

void AI_UpdatePuckNearFlag(CAIObject* actor) {
    SAIControl* c = controlOf(actor);
    if (!c)
        return;
    const bool carries = AI_HasPuck(actor);
    const float* p = puckOrCarrier();
    const float* me = AI_Traj(actor).position;
    const float dist = p ? MATH_length2d(p[0] - me[0], p[2] - me[2]) : 0.0f;
    // Two distances keep the flag from flickering: it is set below 960 and cleared above 1440, so
    // at 1200 it stays as it was. A carrier always counts as near.
    if (!(c->flags & AICTL_PUCK_NEAR)) {
        if (carries || (p && dist < 960.0f))
            c->flags |= AICTL_PUCK_NEAR;
    } else if (!carries && p && dist > 1440.0f) {
        c->flags &= ~AICTL_PUCK_NEAR;
    }
}

void AI_StepWithRinkClamp(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    tr.Step();
    const SAIControl* c = controlOf(m.owner);
    // An actor on a path may leave the rink area, so his position is not limited.
    if (c && (c->flags & AICTL_ON_PATH))
        return;
    const RinkDimensions& r = AIARENA_Get();
    const float limits[3] = {r.halfwidth + 144.0f, 0, r.halflength + 144.0f};
    // Visits x and z and skips height. Only the position is held, 144 units beyond the rink's half
    // size; speed and heading stay.
    for (int k = 0; k < 3; k += 2) {
        if (tr.position[k] > limits[k])
            tr.position[k] = limits[k];
        else if (tr.position[k] < -limits[k])
            tr.position[k] = -limits[k];
    }
}

// An id may have several rows, and any one of them can end the animation; a row with id -1 closes
// the table.
bool AI_IsExitTablePassed(const AICurrentAnim& cur, const AIExitRow* table, float blend) {
    if (!table || !cur.has)
        return false;
    for (const AIExitRow* row = table; row->id != -1; ++row) {
        if (row->id != cur.id)
            continue;
        // A row with a frame holds for one frame only: frame 12 matches from 12 up to but not
        // including 13. A negative frame means the point where less than the blend time remains.
        if (row->frame >= 0) {
            const auto n = static_cast<float>(row->frame);
            if (n <= cur.frame && n > cur.frame - 1.0f)
                return true;
        } else if (cur.Remaining() < blend) {
            return true;
        }
    }
    return false;
}

// The first row with the id decides. A missing table, an unknown id or a class outside 0..3 gives
// the neutral factor 1.
float AI_LookupDriveFactor(const AIDriveRow* table, std::int32_t id, int speedClass) {
    if (!table || speedClass < 0 || speedClass > 3)
        return 1.0f;
    for (const AIDriveRow* row = table; row->id != -1; ++row)
        if (row->id == id)
            return row->factor[speedClass];
    return 1.0f;
}

// Angles are kept as a positive turn, so the upper half stands for negative ones: 350 degrees is
// -10. Exactly half a turn counts as negative.
bool AI_IsAngleNegative(CAngle a) {
    return a.value >= kAnglePi;
}

// CPlayAnimState

void CPlayAnimState::Move(CAIStateMachine& m) {
    CAIState::Move(m);
}

void CPlayAnimState::PlayAnim(CAIStateMachine& m, std::int32_t id, std::uint32_t flags, float r,
                              float start, float blend, AnimCallback end, AIMoveCallback move) {
    // A move callback is set in every case, since CPlayAnimState::Move does nothing but run it.
    // Unlike the skating StartAnim, this keeps the actor's link and the other control flags.
    m.moveCallback = move ? move : AIMOTION_AnimDriven;
    if (SAIControl* c = controlOf(m.owner)) {
        c->flags &= ~(0x40u | 0x10u | 0x100u);
        c->actionKind = 0;
        c->actionData = 0;
    }
    IssueRequest(m, id, flags, r, start, blend, end);
}

// CPivotState

void CPivotState::Aim(CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    if (!m.owner)
        return;
    if (!t || !t->HasArrived()) {
        CAISkateState::Aim(m);
        AI_UpdatePuckNearFlag(m.owner);
        return;
    }
    AITrajView tr = AI_Traj(m.owner);
    // On arrival a computer skater turns to his target actor. Anyone else takes the reverse of his
    // facing as heading, which makes the turn angle half a turn and tells Move that no turning is
    // left on that account.
    if (computerControlled(m.owner) && t->targetActor)
        m.desiredHeading = directionTo(tr.position, AI_Traj(t->targetActor).position);
    else
        m.desiredHeading = tr.Facing() + CAngle(kAnglePi);
    m.turnAngle = m.desiredHeading - tr.Facing();
    AI_UpdatePuckNearFlag(m.owner);
}

std::int32_t CPivotState::ChooseAnim(CAIStateMachine& m) {
    if (m.owner && m.owner->kind == 5) {
        PLAYERANIM_PlayHandAnims(m.owner->handle, 3, 21);
        return 402;
    }
    if (AI_HasPuck(m.owner))
        return 378;
    // Relies on the near flag that Aim refreshes, so the choice follows its two distances rather
    // than the puck's present one.
    const SAIControl* c = controlOf(m.owner);
    return c && (c->flags & AICTL_PUCK_NEAR) ? 379 : 380;
}

void CPivotState::Move(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    // Braking comes first, so a skater brought to a stop in this tick no longer turns his heading
    // below and takes his facing as heading instead.
    tr.AddSpeed(GetBrakeDecelForMode(m.owner, 2, 0));
    const CAngle want = m.desiredHeading - tr.Heading();
    // Steering stops once another state has been requested; braking and the position step go on.
    if (((m.turnAngle + CAngle(kAnglePi)).value != 0 || want.value != 0) && !m.requested) {
        if (*tr.speed > 0)
            tr.TurnHeading(CAngle::ClampSigned(want, headingLimit));
        tr.SetFacing(tr.Facing() + PivotFacingStep(m));
    }
    if (*tr.speed == 0)
        tr.HeadingToFacing();
    AI_StepWithRinkClamp(m);
}

void CPivotState::Update(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    const CTactician* t = orderOf(m);
    // Pivoting lasts only while he travels backwards. Once he stands, or heading and facing are
    // within 90 degrees, gliding takes over.
    if (*tr.speed == 0 || CAngle::Magnitude(tr.Heading() - tr.Facing()) <= kAnglePi / 2) {
        m.RequestState(CGlideState::Get());
        return;
    }
    if (!t || t->speedClass == 0 || t->HasArrived())
        return;
    if (!t->arrivalLatch || CAngle::Magnitude(m.turnAngle) < 20 * kAngleDegree) {
        m.RequestState(CSlowSkateState::Get());
        return;
    }
    const auto* biped = CLASS_cast<const tThinkingBiped*>(m.owner);
    const CAngle k =
        biped && biped->attacksPositive ? m.desiredHeading : m.desiredHeading + CAngle(kAnglePi);
    const float mag = CAngle::Magnitude(k - tr.Heading());
    // The side attacked decides whether the desired heading or its reverse is compared with the
    // travel direction. A difference of 90 degrees takes the back turn, while 10 or 160 takes the
    // back start.
    if (mag >= 25 * kAngleDegree && mag < 140 * kAngleDegree)
        m.RequestState(CBackTurnState::Get());
    else
        m.RequestState(CBackStartState::Get());
}

// CGoalieIdleState

void CGoalieIdleState::Aim(CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    if (!m.owner)
        return;
    // Only an order still under way with a non-zero speed class uses the common aim; otherwise he
    // watches his target actor or keeps his facing.
    if (t && !t->HasArrived() && t->speedClass != 0) {
        CAISkateState::Aim(m);
        return;
    }
    AITrajView tr = AI_Traj(m.owner);
    if (t && computerControlled(m.owner) && t->targetActor)
        m.desiredHeading = directionTo(tr.position, AI_Traj(t->targetActor).position);
    else
        m.desiredHeading = tr.Facing();
    m.turnAngle = m.desiredHeading - tr.Facing();
}

void CGoalieIdleState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
}

void CGoalieIdleState::Update(CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    if (t && !t->HasArrived())
        m.RequestState(CGoalieSkateState::Get());
}

void CGoalieIdleState::Move(CAIStateMachine& m) {
    // Borrows the glide's movement on this goalie's machine without a change of state.
    if (CGlideState* g = CGlideState::Get())
        g->Move(m);
}

std::int32_t CGoalieIdleState::ChooseAnim(CAIStateMachine& m) {
    // A goalie leaves his net to play the puck only once the goalie AI is
    // built; until then the current animation goes on where it is.
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    // Saved for GetStartFrame, so that entering this state resumes the animation in place. As the
    // id returned is the current one, RestartIfChanged acts only when that animation is done or
    // absent.
    m.startFrame = cur.frame;
    return cur.id;
}

float CGoalieIdleState::GetStartFrame(CAIStateMachine& m) {
    return m.startFrame;
}

// Creation and teardown

void AI_FailStateAllocationAfter(int n) {
    s_failafter = n;
}

bool AI_CreateBehaviourStates() {
    // Stops at the first failure and keeps the states made so far; a later call makes only those
    // still absent, and AI_DestroyBehaviourStates releases them.
    const bool ok = make<CPlayAnimState>() && make<CGlideState>() && make<CSkateState>() &&
                    make<CSlowSkateState>() && make<CSharpTurnState>() && make<CBrakeState>() &&
                    make<CBackTransitionState>() && make<CSkateBackwardState>() &&
                    make<CPivotState>() && make<CBackStartState>() && make<CStopState>() &&
                    make<CTurnState>() && make<CBackTurnState>() && make<CTurnAroundState>() &&
                    make<CStopTurnState>() && make<CGoalieIdleState>() && make<CGoalieSkateState>();
    s_failafter = 0;
    return ok;
}

namespace {
// Gives each state a fixed number. A state that has not been created yields null, just like a
// number out of range.
CAIState* StateOf(std::int32_t n) {
    switch (n) {
    case 0:
        return CPlayAnimState::Get();
    case 1:
        return CGlideState::Get();
    case 2:
        return CSkateState::Get();
    case 3:
        return CSlowSkateState::Get();
    case 4:
        return CSharpTurnState::Get();
    case 5:
        return CBrakeState::Get();
    case 6:
        return CBackTransitionState::Get();
    case 7:
        return CSkateBackwardState::Get();
    case 8:
        return CPivotState::Get();
    case 9:
        return CBackStartState::Get();
    case 10:
        return CStopState::Get();
    case 11:
        return CTurnState::Get();
    case 12:
        return CBackTurnState::Get();
    case 13:
        return CTurnAroundState::Get();
    case 14:
        return CStopTurnState::Get();
    case 15:
        return CGoalieIdleState::Get();
    case 16:
        return CGoalieSkateState::Get();
    default:
        return nullptr;
    }
}
// Must equal the number of cases above, or AISTATE_Number will not find the states past it.
constexpr std::int32_t kStates = 17;

} // namespace

std::int32_t AISTATE_Number(const CAIState* state) {
    // The null test matters: a state not yet created is null too and would otherwise match. Null
    // gives -1, which AISTATE_OfNumber turns back into null.
    for (std::int32_t n = 0; state && n < kStates; ++n)
        if (StateOf(n) == state)
            return n;
    return -1;
}
CAIState* AISTATE_OfNumber(std::int32_t number) {
    return StateOf(number);
}

// Constructing one registers the move under its name, which has to happen before its number is
// asked for.
AIMoveName::AIMoveName(const char* name, AIMoveCallback move) {
    CNamedFunctions<AIMoveCallback>::Add(name, move);
}
std::int32_t AIMOVE_Number(AIMoveCallback move) {
    return CNamedFunctions<AIMoveCallback>::Number(move, "AIMOVE_Number");
}
AIMoveCallback AIMOVE_OfNumber(std::int32_t number) {
    return CNamedFunctions<AIMoveCallback>::OfNumber(number);
}

// Machines still pointing at a state hold a dangling pointer after this, so they must not run
// again until they are given a new one.
void AI_DestroyBehaviourStates() {
    unmake<CPlayAnimState>();
    unmake<CGlideState>();
    unmake<CSkateState>();
    unmake<CSlowSkateState>();
    unmake<CSharpTurnState>();
    unmake<CBrakeState>();
    unmake<CBackTransitionState>();
    unmake<CSkateBackwardState>();
    unmake<CPivotState>();
    unmake<CBackStartState>();
    unmake<CStopState>();
    unmake<CTurnState>();
    unmake<CBackTurnState>();
    unmake<CTurnAroundState>();
    unmake<CStopTurnState>();
    unmake<CGoalieIdleState>();
    unmake<CGoalieSkateState>();
}

// The action step

void AI_RunAction(CAIObject* actor) {
    auto* s = CLASS_cast<tCanSkate*>(actor);
    if (!s)
        return;
    // Bit 2 permits the action for a computer skater, bit 1 for one with a controller.
    const bool may = s->controller < 0 ? (s->actionMask & 2) != 0 : (s->actionMask & 1) != 0;
    if (!may) {
        s->actionActive = 0;
        // Moves the low four bits up, which withdraws both permissions: 0x01 becomes 0x10, and a
        // second refused step leaves 0.
        s->actionMask = static_cast<std::uint8_t>(s->actionMask << 4);
        return;
    }
    // Counts permitted steps only, including those of a kind that has no case below.
    ++s->actionTicks;
    switch (s->actionKind) {
    case 1:
        AI_TeamAI().ComeOnIce(actor);
        break;
    case 2:
        AI_TeamAI().LeaveIce(actor);
        break;
    case 3:
        AI_TeamAI().PursueCheckTarget(actor);
        break;
    default:
        break;
    }
}
