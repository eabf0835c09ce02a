/*
 * Takes skaters into and through backward skating and moves a goalie to an ordered position, as
 * animation states run by CAIStateMachine. Each state picks an animation in ChooseAnim, writes
 * heading and facing to the trajectory in Move before AI_StepWithRinkClamp, and decides in Update
 * which state follows. The state objects are reached through Get(), so what belongs to one skater
 * sits on the machine or in arrays indexed by a checked handle. In the four backward states
 * latched(t) is the main test for carrying on into backward skating or breaking off.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/skatehelpers.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/matchstate.h"
#include "lib/anim/player_request.h"

namespace {
using namespace skatehelp;
constexpr float kDegree = kAnglePi / 180.0f;
constexpr float kRate = 30.0f; // ticks per second

// The puck's carrier, else the receiver of a pass under way, else the puck.
CFVector3 playTarget() {
    if (const Skater* c = SKATER_Get(g_PuckPossession.carrier))
        return CFVector3(c->position[0], c->position[1], c->position[2]);
    if (PASS_HasReceiver())
        if (const tPlayer* r = PASS_GetReceiver())
            return AIOBJ_GetPosition(r);
    if (const tPuck* p = PUCK_Get())
        return CFVector3(p->position[0], p->position[1], p->position[2]);
    return CFVector3(0, 0, 0);
}

// Measured from the way the body faces, not the way it travels: facing 90 degrees with the play at
// 120 gives 30. The actor is used unchecked, so both callers test it for null first.
CAngle angleToPlay(const CAIObject* a) {
    return AIUTIL_AngleToPoint(AIOBJ_GetPosition(a), playTarget()) - AI_Traj(a).Facing();
}

// Move looks up a factor here by the current animation's id and the order's speed class. The row
// with id -1 closes the table.
const AIDriveRow kBackStartDrive[] = {
    {595, {0.4f, 0.6f, 0.7f, 0.8f}},  {596, {0.4f, 0.6f, 0.7f, 0.8f}},
    {597, {0.34f, 0.5f, 1.0f, 1.0f}}, {460, {0.34f, 0.5f, 1.0f, 1.0f}},
    {-1, {1.0f, 1.0f, 1.0f, 1.0f}},
};
// Lets an idle skater leave early. Each animation that ChooseAnim can return has a row, so a new
// one there needs a row here to get the same early exit.
const AIExitRow kBackStartExits[] = {
    {460, 16, 0, 0}, {595, 14, 0, 0}, {596, 13, 0, 0}, {-1, 0, 0, 0}};
} // namespace

// Turning about from slow speed into backward skating

CBackStartState::CBackStartState() : CAISkateState(0, nullptr, 1.0f, 1) {}

CAngle CBackStartState::StoredHeading(int handle) const {
    return validHandle(handle) ? m_storedHeading[handle] : CAngle(0.0f);
}

// A turn of 170 degrees or more takes 460 whichever way it goes; only smaller turns have a side.
std::int32_t CBackStartState::ChooseAnim(CAIStateMachine& m) {
    if (CAngle::Magnitude(m.turnAngle) >= 170.0f * kDegree)
        return 460;
    // Turn direction and stick side each flip the choice, so both together cancel out: a negative
    // turn with stickSide true gives 1 ^ 1 = 0, animation 595.
    const int side = (AI_IsAngleNegative(m.turnAngle) ? 1 : 0) ^ (stickSide(m.owner) ? 1 : 0);
    return side ? 596 : 595;
}

// Keeps the heading asked for at entry, so that Update has one to fall back on from the first
// tick.
void CBackStartState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    if (m.owner && validHandle(m.owner->handle))
        m_storedHeading[m.owner->handle] = m.desiredHeading;
}

void CBackStartState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a || !validHandle(a->handle))
        return;
    const int h = a->handle;
    const CTactician* t = orderOf(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const int frame = static_cast<int>(cur.frame);
    // Apart from the exit table below, a change of state is considered only near the blend-out, in
    // the first 3 frames and at frame 17.
    bool decision = cur.Remaining() <= m.currentBlend || cur.frame <= 3.0f || frame == 17;
    const bool idle = speedClassOf(t) == 0 || arrived(t);
    // A live, latched order keeps refreshing the stored heading. Otherwise the last one is put
    // back into m.desiredHeading, which Move steers by, so the turn finishes the way it was going.
    if (idle || !latched(t)) {
        m.desiredHeading = m_storedHeading[h];
        // An idle order that is still latched can end this state only through the exit table.
        if (latched(t))
            decision = false;
    } else {
        m_storedHeading[h] = m.desiredHeading;
    }
    if (idle && AI_IsExitTablePassed(cur, kBackStartExits, m.currentBlend)) {
        m.ChangeState(CPivotState::Get());
        return;
    }
    if (!decision)
        return;
    // Arriving counts as finished here only with facingMode 0; in another mode an arrived skater
    // goes on to the choices below.
    if (speedClassOf(t) == 0 || (t && t->facingMode == 0 && arrived(t))) {
        if (latched(t) || !IsSlow(m))
            m.RequestState(CPivotState::Get());
        else
            m.RequestState(CGlideState::Get());
    } else if (!latched(t)) {
        if (CTurnState::ShouldTurn(m))
            m.RequestState(CTurnState::Get());
        else if (IsSlow(m))
            m.RequestState(CGlideState::Get());
        else if (frame == 17)
            m.ChangeState(CSlowSkateState::Get());
        else
            m.RequestState(CSlowSkateState::Get());
    } else if (cur.Remaining() <= m.currentBlend) {
        m.RequestState(CSkateBackwardState::Get());
    }
}

void CBackStartState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    // From speed 3 up the heading closes a quarter of the gap each tick, so 40 degrees off becomes
    // 30, then 22.5. Below that it snaps to the wanted heading.
    if (*tr.speed >= 3.0f)
        tr.SetHeading(CAngle::Lerp(tr.Heading(), m.desiredHeading, 0.25f));
    else
        tr.SetHeading(m.desiredHeading);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const float factor = AI_LookupDriveFactor(kBackStartDrive, cur.id, speedClassOf(t));
    // 595 and 596 build speed up from the order's acceleration, while 460 sets it outright from
    // the animation's own drive speed. Under another id the speed stays as it is.
    if (cur.id == 595 || cur.id == 596)
        tr.AddSpeed(t ? t->acceleration * 1.3f * factor : 0.0f);
    else if (cur.id == 460)
        tr.SetSpeed(cur.driveSpeed * factor);
    // The body eases towards facing away from the travel, by a twentieth of the gap each tick.
    tr.SetFacing(CAngle::Lerp(tr.Facing(), m.desiredHeading + CAngle(kAnglePi), 0.05f));
    AI_StepWithRinkClamp(m);
}

// The hard stop pivoting into backward skating

CStopTurnState::CStopTurnState() : CAISkateState(0, nullptr, 1.0f, 1) {
    for (float& r : m_rate)
        r = 0;
}

// Uses the same deceleration that Move brakes with, so the estimate and the real stop agree; the
// constant serves when Get() gives no state. The owner must not be null, which CanStop and Enter
// check before calling.
float CStopTurnState::GetStopTicks(CAIStateMachine& m) {
    CStopTurnState* s = Get();
    const float decel = s ? s->GetBrakeDecel(m.owner, 0) : -s_hardBraking;
    return LOCO_StopTurnTicks(*AI_Traj(m.owner).speed, speedClassOf(orderOf(m)) == 3, decel);
}

bool CStopTurnState::CanStop(CAIStateMachine& m) {
    return m.owner && LOCO_CanStopTurn(GetStopTicks(m));
}

float CStopTurnState::Rate(int handle) const {
    return validHandle(handle) ? m_rate[handle] : 0.0f;
}

std::int32_t CStopTurnState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 381;
    const Skater* s = SKATER_Get(a->handle);
    const int side = (AI_IsAngleNegative(angleToPlay(a)) ? 1 : 0) ^ (s && s->hand == 0 ? 1 : 0);
    // Frames 0 to 11 are the braking span that Enter fits to the stopping time. Move and Update
    // repeat the 11 as a literal, so the three must change together.
    m.startFrame = 0;
    m.endFrame = 11;
    return side ? 382 : 381;
}

void CStopTurnState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    // The rate is worked out once, from the speed at entry, and Move reads it back by handle.
    if (m.owner && validHandle(m.owner->handle))
        m_rate[m.owner->handle] = LOCO_StopTurnRate(GetStopTicks(m), m.startFrame, m.endFrame);
}

void CStopTurnState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
    const float r = Rate(a->handle);
    // A rate of 0 means none was worked out, and the animation then keeps the rate it has.
    if (cur.frame >= 6.0f && r > 0)
        setAnimRate(a, r);
    if (cur.frame < 11.0f) {
        // While braking, the travel direction hangs on the facing just turned above, so the skid
        // swings round with the body.
        tr.SetHeading(tr.Facing() + CAngle(cur.driveDirection));
        tr.AddSpeed(GetBrakeDecel(a, 0));
    } else {
        setAnimRate(a, 1.0f);
        // Adds 1/25.5 of the reference top speed each tick, which would take a standing skater to
        // that speed in 0.85 seconds.
        tr.AddSpeed(s_referenceTopSpeed / (kRate * 0.85f));
        const CAngle back = tr.Facing() + CAngle(kAnglePi);
        // The push goes straight backward unless the wanted heading is within 10 degrees of that.
        // With back at 180, a wanted 172 is taken as it is, but 165 leaves the heading at 180.
        tr.SetHeading(CAngle::Magnitude(m.desiredHeading - back) <= 10.0f * kDegree
                          ? m.desiredHeading
                          : back);
    }
    AI_StepWithRinkClamp(m);
}

void CStopTurnState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    // The end of the animation is tested before the latch, so a turn that has come this far still
    // leads to backward skating.
    if (cur.Remaining() <= m.currentBlend) {
        m.RequestState(CSkateBackwardState::Get());
    } else if (!latched(t)) {
        // Breaking off up to frame 11 leads to skating or a glide, later to a stop or a glide. The
        // casts are needed because two sibling class pointers have no common type in a conditional
        // expression.
        if (cur.frame <= 11.0f)
            m.RequestState(IsFast(m) ? static_cast<CAIState*>(CSkateState::Get())
                                     : static_cast<CAIState*>(CGlideState::Get()));
        else
            m.RequestState(CStopState::IsLongStop(m) ? static_cast<CAIState*>(CStopState::Get())
                                                     : static_cast<CAIState*>(CGlideState::Get()));
    }
}

// Turning the body into backward skating while moving

CBackTransitionState::CBackTransitionState() : CAISkateState(0, nullptr, 1.0f, 1) {}

CAngle CBackTransitionState::FacingStep(int handle) const {
    return validHandle(handle) ? m_facingStep[handle] : CAngle(0.0f);
}

CAngle CBackTransitionState::TurnRate(int handle) const {
    return validHandle(handle) ? m_turnRate[handle] : CAngle(0.0f);
}

std::int32_t CBackTransitionState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 385;
    const int puck = AI_HasPuck(a) || puckNear(a) ? 1 : 0;
    const int side = (AI_IsAngleNegative(angleToPlay(a)) ? 1 : 0) ^ (stickSide(a) ? 1 : 0);
    if (a->kind == 5)
        return side ? 408 : 407;
    static const std::int32_t kIds[4] = {385, 383, 386, 384};
    // The puck picks within a pair and the side picks the pair: with the puck on side 1 the index
    // is 3, animation 384.
    return kIds[puck + 2 * side];
}

void CBackTransitionState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    CAIObject* a = m.owner;
    if (!a || !validHandle(a->handle))
        return;
    const int h = a->handle;
    const float length = AI_GetCurrentAnim(a).length;
    // Cleared first, so an animation without length leaves no steps over from an earlier
    // transition.
    m_turnRate[h] = CAngle(0.0f);
    m_facingStep[h] = CAngle(0.0f);
    if (length > 0) {
        const CAngle d = m.desiredHeading - AI_Traj(a).Heading();
        m_turnRate[h] = CAngle::ScaleSigned(d, 1.0f / length);
        // The body must end up opposite to the wanted heading. A turnAngle of 30 degrees leaves
        // 150 to turn, which over a length of 25 makes 6 degrees a tick.
        const CAngle body = m.turnAngle + CAngle(kAnglePi);
        const float s = AI_IsAngleNegative(body) ? -1.0f : 1.0f;
        m_facingStep[h] = CAngle(s * CAngle::Magnitude(body) * (1.0f / length));
    }
}

void CBackTransitionState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a || !validHandle(a->handle))
        return;
    AITrajView tr = AI_Traj(a);
    // Both steps were fixed in Enter, so a heading ordered later does not bend this turn. The
    // speed is left alone.
    tr.SetFacing(tr.Facing() + m_facingStep[a->handle]);
    tr.TurnHeading(m_turnRate[a->handle]);
    AI_StepWithRinkClamp(m);
}

void CBackTransitionState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    // Near 0 the skater still moves forwards; near 180 the body is fully backward.
    const float body = CAngle::Magnitude(tr.Heading() - tr.Facing());
    if (cur.Remaining() > 1.0f && body < 170.0f * kDegree) {
        // The stored angle itself: 350 degrees is no small turn.
        if (!latched(t) && m.turnAngle.value <= 20.0f * kDegree && body <= 20.0f * kDegree)
            m.RequestState(CSkateState::Get());
        return;
    }
    // Reached when at most one frame remains or the body is within 10 degrees of fully backward.
    if (!latched(t))
        m.ChangeState(CTurnState::Get());
    else if (IsFast(m))
        m.ChangeState(CSkateBackwardState::Get());
    else
        m.ChangeState(CPivotState::Get());
}

// Turning while skating backward

std::int32_t CBackTurnState::ChooseAnim(CAIStateMachine& m) {
    const int side = (AI_IsAngleNegative(m.turnAngle) ? 1 : 0) ^ (stickSide(m.owner) ? 1 : 0);
    return side ? 443 : 442;
}

void CBackTurnState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    m.facingAtExit = m.desiredHeading;
}

void CBackTurnState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const CAngle d = m.desiredHeading - tr.Heading();
    // Takes a tenth of the remaining turn each tick: 40 degrees off turns by 4, then by 3.6. The
    // facing must be set after this, or it would lag the heading by a tick.
    tr.TurnHeading(CAngle::ScaleSigned(d, 0.1f));
    tr.SetFacing(tr.Heading() + CAngle(kAnglePi));
    if (t) {
        tr.AddSpeed(t->acceleration * 1.3f);
        if (*tr.speed > t->topSpeed)
            tr.SetSpeed(t->topSpeed);
    }
    AI_StepWithRinkClamp(m);
}

void CBackTurnState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (cur.Remaining() > m.currentBlend) {
        // With 30 degrees or less left to turn and no latch, the skater comes out of backward
        // skating before the animation ends.
        if (!latched(t) && !arrived(t) && CAngle::Magnitude(m.turnAngle) <= 30.0f * kDegree) {
            const CAIObject* target = t ? t->targetActor : nullptr;
            const bool closePlayer = target && (target->kind == 0 || target->kind == 1) &&
                                     AIUTIL_DistSq(a, target) <= 480.0f * 480.0f;
            m.RequestState(closePlayer ? static_cast<CAIState*>(CPivotState::Get())
                                       : static_cast<CAIState*>(CTurnAroundState::Get()));
            return;
        }
        // When no turn is called for, the animation plays on unless the order has no speed or has
        // been met.
        if (!CTurnState::ShouldTurn(m)) {
            if (arrived(t) || speedClassOf(t) == 0)
                m.RequestState(CPivotState::Get());
            return;
        }
        m.RequestState(CTurnState::Get());
        return;
    }
    if (latched(t))
        m.RequestState(CSkateBackwardState::Get());
    else if (speedClassOf(t) == 0 || arrived(t))
        m.RequestState(CStopState::IsLongStop(m) ? static_cast<CAIState*>(CStopState::Get())
                                                 : static_cast<CAIState*>(CPivotState::Get()));
    else
        m.RequestState(CTurnState::Get());
}

// A goalie skating to a position

std::int32_t CGoalieSkateState::ChooseAnim(CAIStateMachine& m) {
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    // Swapping between 604 and 605 carries the frame over, so gaining the puck at frame 9 goes on
    // from frame 9. Coming from another animation starts at 0.
    m.startFrame = cur.has && (cur.id == 604 || cur.id == 605) ? cur.frame : 0.0f;
    return AI_HasPuck(m.owner) ? 604 : 605;
}

void CGoalieSkateState::Update(CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    if (speedClassOf(t) != 0 && !arrived(t))
        RestartIfChanged(m);
    else
        m.RequestState(CGoalieIdleState::Get());
}

void CGoalieSkateState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    tr.TurnHeading(CAngle::ScaleSigned(m.desiredHeading - tr.Heading(), 0.2f));
    if (t) {
        // Twice the push CBackTurnState gives for the same acceleration, under the same cap at the
        // order's top speed.
        tr.AddSpeed(t->acceleration * 1.3f * 2.0f);
        if (*tr.speed > t->topSpeed)
            tr.SetSpeed(t->topSpeed);
    }
    const CAngle fifteen(15.0f * kDegree);
    // At speed 20 or less the body turns to where it is meant to go, above that to where it is
    // really moving.
    const CAngle toward = *tr.speed <= 20.0f ? m.desiredHeading : tr.Heading();
    // At most 15 degrees a tick, so a goalie facing 90 degrees off needs six ticks.
    tr.SetFacing(tr.Facing() + CAngle::ClampSigned(toward - tr.Facing(), fifteen));
    AI_StepWithRinkClamp(m);
}

float CGoalieSkateState::StartFrameOf(const CAIStateMachine& m) {
    return m.startFrame;
}
