/*
 * Moves a player through backward skating, stopping, the turn from backward to forward and the
 * turn about. In these states ChooseAnim picks the animation, Move changes speed, heading and
 * facing and then steps the player within the rink, and Update decides from the order, the angles
 * and the animation's frame which state comes next. The state objects are shared by the players,
 * so what belongs to one player is kept in arrays by actor handle or in the state machine passed
 * in. Heading is the way he travels and facing the way he looks; in backward skating they lie
 * about half a turn apart.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/skatehelpers.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "lib/anim/player_request.h"

namespace {
using namespace skatehelp;
constexpr float kDegree = kAnglePi / 180.0f;

float magnitude(CAngle a) {
    return CAngle::Magnitude(a);
}

// Accelerates by the order's acceleration, held to its top speed.
void accelerate(AITrajView& tr, const CTactician* t) {
    if (!t)
        return;
    tr.AddSpeed(t->acceleration * 1.3f);
    // The cap comes after the gain, so a player already above a newly lowered top speed drops to
    // it at once instead of slowing gradually.
    if (*tr.speed > t->topSpeed)
        tr.SetSpeed(t->topSpeed);
}
} // namespace

// Skating backward

std::int32_t CSkateBackwardState::ChooseAnim(CAIStateMachine& m) {
    // The start frame lives in the machine and may still hold the frame CTurnState put there, so
    // it is reset.
    m.startFrame = 0;
    return m.owner && m.owner->kind == 5 ? 405 : 38;
}

void CSkateBackwardState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const float d = magnitude(m.desiredHeading - tr.Heading());
    const float turn = magnitude(m.turnAngle);
    // Comes before the general cases because this kind stops on arrival, where others go to the
    // pivot.
    if (a->kind == 5 && arrived(t)) {
        m.RequestState(CStopState::Get());
        return;
    }
    if (latched(t)) {
        // Arrival is tested first. Facing within 20 degrees of the heading means he no longer
        // travels backward, so he stops. Only then does a desired heading 25 degrees or more away
        // start a back turn; below that he keeps skating.
        if (arrived(t))
            m.RequestState(CPivotState::Get());
        else if (turn < 20.0f * kDegree || magnitude(tr.Facing() - tr.Heading()) < 20.0f * kDegree)
            m.RequestState(CStopState::Get());
        else if (d >= 25.0f * kDegree)
            m.RequestState(CBackTurnState::Get());
        return;
    }
    if (arrived(t)) {
        m.RequestState(CPivotState::Get());
    } else if (CTurnState::ShouldTurn(m)) {
        m.ChangeState(CTurnState::Get());
    } else {
        // A near reversal stops the player only if the turn angle is small, and the limit is
        // tighter with a controller. At 160 degrees off the heading and a turn of 20, a player
        // with a controller skates on and one without stops.
        const float most = (a->controller >= 0 ? 15.0f : 30.0f) * kDegree;
        if (d >= 150.0f * kDegree && turn <= most)
            m.RequestState(CStopState::Get());
    }
}

void CSkateBackwardState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    AITrajView tr = AI_Traj(a);
    accelerate(tr, orderOf(m));
    setAnimRate(a, GetAnimRate(a, false));
    const CAngle step(2.0f * kDegree);
    // At speed and clear of the boards the heading is steered by its own error. Otherwise the
    // error is taken from the facing less half a turn, which is 0 once his back points along the
    // desired heading.
    const CAngle turn = *tr.speed >= LOCO_MOVING_SPEED && !AIUTIL_IsNearBoards(a, -1, -1)
                            ? m.desiredHeading - tr.Heading()
                            : (m.desiredHeading - tr.Facing()) - CAngle(kAnglePi);
    tr.TurnHeading(CAngle::ClampSigned(turn, step));
    // The facing aims at the opposite of the desired heading, at most 2 degrees a call: with a
    // desired heading of 90 and a facing of 260 the target is 270, and the facing moves to 262.
    tr.SetFacing(tr.Facing() +
                 CAngle::ClampSigned((m.desiredHeading + CAngle(kAnglePi)) - tr.Facing(), step));
    AI_StepWithRinkClamp(m);
}

// Stopping

CStopState::CStopState() : CAISkateState(0, nullptr, 1.0f, 1) {
    // 0 means no rate of its own; Move then leaves the animation's rate alone.
    for (float& r : m_rate)
        r = 0;
}

// Needs an owner, which Enter makes sure of before calling. The ticks follow from the present
// speed, so the answer shrinks as Move brakes.
float CStopState::GetStopTicks(CAIStateMachine& m) {
    return LOCO_StopTicks(*AI_Traj(m.owner).speed, speedClassOf(orderOf(m)) == 3,
                          CAISkateState::s_hardBraking);
}

bool CStopState::IsLongStop(CAIStateMachine& m) {
    return LOCO_IsLongStop(GetStopTicks(m));
}

float CStopState::Rate(int handle) const {
    return validHandle(handle) ? m_rate[handle] : 0.0f;
}

std::int32_t CStopState::ChooseAnim(CAIStateMachine& m) {
    if (m.owner && m.owner->kind == 5)
        return 410;
    // The frame at which Update takes the stop as played through.
    m.endFrame = 15;
    return 451;
}

void CStopState::Enter(CAIStateMachine& m) {
    if (!m.owner)
        return;
    CAISkateState::Enter(m);
    // Worked out once, on entry, before Move starts braking. Taken again later it would come from
    // a lower speed, and the animation would change pace in mid-stop.
    if (validHandle(m.owner->handle))
        m_rate[m.owner->handle] = LOCO_StopRate(GetStopTicks(m));
}

void CStopState::Move(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    tr.AddSpeed(-1.7f * CAISkateState::s_hardBraking);
    const float r = Rate(m.owner->handle);
    if (r > 0)
        setAnimRate(m.owner, r);
    AI_StepWithRinkClamp(m);
}

void CStopState::Update(CAIStateMachine& m) {
    if (!m.owner)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(m.owner);
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    // Without an animation playing the stop counts as played through.
    if (!cur.has || cur.frame >= m.endFrame) {
        // Even with the animation through, the player stays in the stop until he is slow enough:
        // below 7 for speed class 3, below 5 otherwise.
        if (*tr.speed >= (speedClassOf(t) == 3 ? 7.0f : 5.0f))
            return;
        if (speedClassOf(t) == 0 || (t && t->facingMode == 0) || arrived(t))
            m.RequestState(CGlideState::Get());
        else if (!latched(t) || magnitude(m.turnAngle) < kAnglePi / 2)
            m.RequestState(CSlowSkateState::Get());
        else
            m.RequestState(CBackStartState::Get());
        return;
    }
    // In the first two frames the stop can still be dropped for skating backward, if he is already
    // travelling the desired way with his back to it: desired 5, heading 0 and facing 175 degrees
    // qualify.
    if (static_cast<int>(cur.frame) < 2 && latched(t) &&
        magnitude(m.desiredHeading - tr.Heading()) <= 10.0f * kDegree &&
        magnitude(tr.Heading() - tr.Facing()) >= 170.0f * kDegree)
        m.ChangeState(CSkateBackwardState::Get());
}

// Turning from backward to forward skating

CTurnState::CTurnState() : CAISkateState(0, nullptr, 1.0f, 1) {
    for (int h = 0; h < AI_HANDLES; ++h) {
        m_direction[h] = 0;
        m_facingTurn[h] = CAngle(0.0f);
        m_turnRate[h] = CAngle(0.0f);
    }
}

// Asked by the backward and the turn-about states too, so a change of the 45 degrees moves the
// entry into this turn for both.
bool CTurnState::ShouldTurn(const CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    return m.current && m.current->IsLocomotion() && !latched(t) &&
           magnitude(m.turnAngle) >= 45.0f * kDegree;
}

float CTurnState::Direction(int handle) const {
    return validHandle(handle) ? m_direction[handle] : 0.0f;
}

void CTurnState::Enter(CAIStateMachine& m) {
    // Cleared before the base Enter, so that nothing run from there sees the side of this player's
    // last turn. While it is 0, ChooseAnim takes the side from the heading difference.
    if (m.owner && validHandle(m.owner->handle))
        m_direction[m.owner->handle] = 0;
    CAISkateState::Enter(m);
}

std::int32_t CTurnState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 392;
    const CAngle d = m.desiredHeading - AI_Traj(a).Heading();
    const float dir = Direction(a->handle);
    const int sideBit = dir == 0 ? (AI_IsAngleNegative(d) ? 1 : 0) : (dir > 0 ? 1 : 0);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    // If one of the two turn animations is already playing, the new one goes on from its frame
    // instead of starting over.
    m.startFrame = cur.has && (cur.id == 391 || cur.id == 392) ? cur.frame : 0.0f;
    return (sideBit ^ stickSide(a)) ? 391 : 392;
}

void CTurnState::Exit(CAIStateMachine& m) {
    CAISkateState::Exit(m);
    if (m.requested && m.requested == CTurnAroundState::Get())
        m.startFrame = AI_GetCurrentAnim(m.owner).frame;
}

// Spreads what is left of the turn evenly over n frames. With 120 degrees of heading, 60 of facing
// and n = 20, the rates are 6 and 3 degrees a call. Both take their sign from the heading's side.
void CTurnState::SetupTurn(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a || !validHandle(a->handle))
        return;
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const float n = static_cast<float>(LOCO_TurnFrames(cur.length));
    const CAngle d = m.desiredHeading - tr.Heading();
    const float s = AI_IsAngleNegative(d) ? -1.0f : 1.0f;
    m_turnRate[a->handle] = CAngle(s * magnitude(d) / n);
    m_facingTurn[a->handle] = CAngle(s * (magnitude(m.desiredHeading - tr.Facing()) / n));
    m_direction[a->handle] = s;
}

void CTurnState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a || !validHandle(a->handle))
        return;
    const int f = static_cast<int>(AI_GetCurrentAnim(a).frame);
    // Up to frame 4 the player glides on without turning. The rates are set here, ahead of the
    // block below that uses them in the same call. If frame 5 lasts more than one call, they are
    // worked out again from the angles then left.
    if (f == 5) {
        SetupTurn(m);
        RestartIfChanged(m);
    }
    if (f > 4) {
        AITrajView tr = AI_Traj(a);
        tr.TurnHeading(m_turnRate[a->handle]);
        tr.SetFacing(tr.Facing() + m_facingTurn[a->handle]);
    }
    AI_StepWithRinkClamp(m);
}

void CTurnState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const float d = magnitude(m.desiredHeading - tr.Heading());
    const float turn = magnitude(m.turnAngle);
    if (cur.Remaining() <= 1.0f) {
        m.ChangeState(CSkateState::Get());
    } else if (arrived(t)) {
        // A facing a quarter turn or more off the heading means he is still going backward, so he
        // needs the stop; facing forward, he brakes if moving and glides if not.
        if (magnitude(tr.Facing() - tr.Heading()) >= kAnglePi / 2)
            m.RequestState(CStopState::Get());
        else if (LOCO_IsMoving(*tr.speed))
            m.RequestState(CBrakeState::Get());
        else
            m.RequestState(CGlideState::Get());
    } else if (m.previous != CTurnAroundState::Get() && d >= 135.0f * kDegree) {
        // A player who came from the turn about is not sent back there. CTurnAroundState::Update
        // has the matching test, and together they keep the two states from passing him to and
        // fro.
        if (turn <= 15.0f * kDegree)
            m.RequestState(CTurnAroundState::Get());
        else if (latched(t))
            m.RequestState(CStopTurnState::Get());
        else
            m.RequestState(CStopState::Get());
    } else if (d >= kAnglePi / 2 && turn <= 15.0f * kDegree) {
        m.RequestState(CStopState::Get());
    } else if (latched(t) && static_cast<int>(cur.frame) < 3 && d <= 30.0f * kDegree) {
        m.RequestState(CSkateBackwardState::Get());
    }
}

// Turning about on the animation's own motion

std::int32_t CTurnAroundState::ChooseAnim(CAIStateMachine& m) {
    m.startFrame = 0;
    if (!m.owner)
        return 458;
    const CAngle d = m.desiredHeading - AI_Traj(m.owner).Heading();
    const int sideBit = AI_IsAngleNegative(d) ? 0 : 1;
    return (sideBit ^ stickSide(m.owner)) ? 459 : 458;
}

void CTurnAroundState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    // Holds the desired heading as it was on entry; this state's Move and Update do not follow
    // later changes of it.
    m.facingAtExit = m.desiredHeading;
}

void CTurnAroundState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (cur.has) {
        const int c = speedClassOf(orderOf(m));
        const float scale = c <= 1 ? 0.8f : c == 3 ? 1.2f : 1.0f;
        // The animation drives the player here. The facing has to be updated first, because the
        // heading is built on the new facing. The order only scales the speed: a drive speed of 10
        // becomes 8 for classes 0 and 1, and 12 for class 3. Without an animation the motion
        // carries on unchanged.
        tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
        tr.SetHeading(tr.Facing() + CAngle(cur.driveDirection));
        tr.SetSpeed(cur.driveSpeed * scale);
    }
    AI_StepWithRinkClamp(m);
}

void CTurnAroundState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const bool idle = speedClassOf(t) == 0;
    // A one-frame window for leaving the turn early when no speed is ordered; past it, the turn
    // plays on to the blend point below.
    if (idle && cur.frame >= 12.0f && cur.frame < 13.0f)
        m.ChangeState(CGlideState::Get());
    if (cur.Remaining() <= m.currentBlend) {
        m.RequestState(idle ? static_cast<CAIState*>(CGlideState::Get())
                            : static_cast<CAIState*>(CSkateState::Get()));
        return;
    }
    // The turn about can be given up only in its first frames, up to 4; after that it plays on.
    if (static_cast<int>(cur.frame) <= 4) {
        if (latched(t))
            m.RequestState(CSkateBackwardState::Get());
        else if (m.previous != CTurnState::Get() && CTurnState::ShouldTurn(m))
            m.RequestState(CTurnState::Get());
    }
}

float CTurnState::StartFrameOf(const CAIStateMachine& m) {
    return m.startFrame;
}
