/*
 * Runs two skating states, the forward stride and the brake, for every actor handle. The stride
 * state keeps its per-actor memory in arrays indexed by handle, which Enter resets and Update
 * refreshes before Move reads it. In both states ChooseAnim picks the clip, Update decides when to
 * leave, and Move changes heading, facing and speed and then takes the step clamped to the rink.
 * Transitions are either requested, which needs a second matching request, or made at once.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/skatehelpers.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/rink.h"
#include "lib/anim/player_request.h"
#include "lib/platform/math/trig.h"

namespace {
using namespace skatehelp;
constexpr float kDegree = kAnglePi / 180.0f;

// The two clips ChooseAnim returns for turn modes 4 and 3. While one plays, Update starts no sharp
// turn and Move turns faster.
bool isReversalStride(std::int32_t id) {
    return id == 449 || id == 450;
}

// A skater beyond his attacking zone line.
bool inAttackZone(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    if (!b || !ROLE_Get(a->handle))
        return false;
    const float z = AIOBJ_GetPosition(a).z;
    // Negating z for an actor attacking the other way lets one comparison serve both ends: at z =
    // -(RINK_BLUELINE + 1) he is one unit past his line.
    return (b->attacksPositive ? z : -z) > RINK_BLUELINE;
}

} // namespace

// Forward skating

CSkateState::CSkateState() : CAISkateState(0x10, nullptr, 1.0f, 1) {
    for (int h = 0; h < AI_HANDLES; ++h) {
        m_fastTicks[h] = 0;
        // With -1 stored, a top speed of zero or more cannot look like a drop of over 5, so
        // slowing cannot start before Enter stores a real value.
        m_previousTop[h] = -1.0f;
        m_slowing[h] = 0;
    }
}

float CSkateState::StartFrameOf(const CAIStateMachine& m) {
    return m.startFrame;
}

std::int32_t CSkateState::FastTicks(int handle) const {
    return validHandle(handle) ? m_fastTicks[handle] : 0;
}

bool CSkateState::IsSlowing(int handle) const {
    return validHandle(handle) && m_slowing[handle] != 0;
}

void CSkateState::Enter(CAIStateMachine& m) {
    if (!m.owner)
        return;
    const int h = m.owner->handle;
    if (validHandle(h)) {
        const CTactician* t = orderOf(m);
        m_fastTicks[h] = 0;
        // Starting from the present order's top speed keeps a difference left from an earlier
        // spell in this state from counting as a sudden drop.
        m_previousTop[h] = t ? t->topSpeed : 0.0f;
        m_slowing[h] = 0;
    }
    CAISkateState::Enter(m);
}

std::int32_t CSkateState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 35;
    const int h = a->handle;
    const std::int32_t mode = LOCO_GetTurnMode(h);
    if (mode == 3 || mode == 4) {
        m.nextBlend = 9.0f;
        // Clearing the mode makes the reversal a one-time choice; the next call goes on to the
        // ordinary strides.
        LOCO_SetTurnMode(h, 0);
        return mode == 3 ? 450 : 449;
    }
    m.startFrame = 0;
    if (a->kind == 5)
        return 406;
    const CTactician* t = orderOf(m);
    const int puck = AI_HasPuck(a) || puckNear(a) ? 1 : 0;
    const int sprint = t && t->speedClass == 3 ? 1 : 0;
    const int zone = inAttackZone(a) ? 1 : 0;
    // Puck adds 1, sprint 2 and zone 6, so a sprinting puck carrier in the zone reads entry 9.
    // Entries 4 and 5 are not reached by this sum.
    const std::int32_t wanted = LOCO_STRIDE[puck + 2 * sprint + 6 * zone];
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (!cur.has)
        return wanted; // nothing plays yet: start the stride
    const LocoStrideChoice c = LOCO_ChainStride(cur, m.currentBlend, wanted);
    // The running stride goes on until the chain allows a switch, and startFrame stays at the 0
    // set above.
    if (!c.switched)
        return cur.id;
    m.startFrame = c.startFrame;
    // Entering a reversal asked for a blend of 9 frames; leaving it goes back to 6.
    if (isReversalStride(cur.id))
        m.nextBlend = 6.0f;
    if (puck == 1 && wanted == 35 && AIUTIL_IsNearBoards(a, -1, -1))
        return 461;
    return wanted;
}

// Keeps a flag with separate start and end rules. A drop of more than 5 in top speed between two
// calls starts it: 30 to 22 does, while 30, 26, 22 does not. It ends when the actor has the puck,
// when speed is within 3 of the top, or when the top is more than 5 above speed. The end is first
// tested on the call after the start.
void CSkateState::UpdateSlowing(CAIObject* a) {
    if (!a || !validHandle(a->handle))
        return;
    const int h = a->handle;
    const CTactician* t = AI_GetTactician(h);
    const float top = t ? t->topSpeed : 0.0f;
    const float speed = *AI_Traj(a).speed;
    if (!m_slowing[h]) {
        if (m_previousTop[h] - top > 5.0f)
            m_slowing[h] = 1;
    } else {
        const float gap = speed - top;
        if (AI_HasPuck(a) || (gap < 0 ? -gap : gap) <= 3.0f || top - speed > 5.0f)
            m_slowing[h] = 0;
    }
    m_previousTop[h] = top;
}

void CSkateState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const int h = a->handle;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    // The count covers all fast ticks since Enter; a slow tick in between does not reset it.
    if (validHandle(h) && *tr.speed >= LOCO_FAST_SPEED)
        ++m_fastTicks[h];
    UpdateSlowing(a);
    // An actor who came from slow skating or gliding must first gather LOCO_FAST_TICKS before he
    // may brake; until then he is sent to a glide.
    const bool fromSlow = m.previous == CSlowSkateState::Get() || m.previous == CGlideState::Get();
    const bool ready = !fromSlow || (validHandle(h) && m_fastTicks[h] >= LOCO_FAST_TICKS);
    const bool person = a->controller >= 0 || a->kind == 5;
    const CAngle turn = m.desiredHeading - tr.Heading();
    const float mag = CAngle::Magnitude(turn);
    if (!t || t->HasArrived() || t->speedClass == 0) {
        if (ready && person && LOCO_IsMoving(*tr.speed))
            m.RequestState(CBrakeState::Get());
        else
            m.RequestState(CGlideState::Get());
        return;
    }
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (!t->arrivalLatch) {
        if (cur.has && isReversalStride(cur.id)) {
            RestartIfChanged(m);
        } else if (mag > LOCO_SHARP_TURN_DEGREES * kDegree) {
            // A turn above 150 degrees at less than sprint class is requested as a sharp turn near
            // the boards, or else as a brake. Sprinting, or not being ready, leads to the IsFast
            // test instead, which changes state at once. If that fails too, the stride simply goes
            // on.
            if (ready && person && t->speedClass != 3 && mag > 150.0f * kDegree) {
                if (AIUTIL_IsNearBoards(a, -1, -1) && CSharpTurnState::CanTurn(m))
                    m.RequestState(CSharpTurnState::Get());
                else
                    m.RequestState(CBrakeState::Get());
            } else if (IsFast(m)) {
                LOCO_SetTurnMode(h, 2);
                m.ChangeState(CSharpTurnState::Get());
            }
        } else if (CSlowSkateState::CanEnter(m)) {
            // Slow skating waits for the clip to pass a contact frame, so the change falls on a
            // fixed point of the stride.
            if (cur.has &&
                (LOCO_PassedContactFrame(LOCO_CONTACT_A, cur.id, cur.frame - 1, cur.frame) ||
                 LOCO_PassedContactFrame(LOCO_CONTACT_B, cur.id, cur.frame - 1, cur.frame)))
                m.ChangeState(CSlowSkateState::Get());
        } else {
            RestartIfChanged(m);
        }
        return;
    }
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    // Adding half a turn for an actor who does not attack the positive end lets one 60 degree test
    // serve both directions. The stop turn is considered only when the heading passes that test.
    const CAngle reversed =
        b && b->attacksPositive ? tr.Heading() : tr.Heading() + CAngle(kAnglePi);
    if (CAngle::Magnitude(reversed) >= 60.0f * kDegree)
        m.RequestState(CBackTransitionState::Get());
    else if (mag > 120.0f * kDegree)
        m.RequestState(CStopTurnState::Get());
}

void CSkateState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const int h = a->handle;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const bool reversal = cur.has && isReversalStride(cur.id);
    const CAngle turn = m.desiredHeading - tr.Heading();
    // Largest turn per call. At 3 degrees a 90 degree turn takes 30 calls, in a reversal 9; a
    // remainder within the limit is set exactly, so the heading never swings past its goal.
    const float limit = (reversal ? 10.0f : 3.0f) * kDegree;
    if (CAngle::Magnitude(turn) <= limit)
        tr.SetHeading(m.desiredHeading);
    else
        tr.TurnHeading(CAngle(AI_IsAngleNegative(turn) ? -limit : limit));
    const bool slowing = validHandle(h) && m_slowing[h];
    if (!slowing) {
        tr.AddSpeed(GetSkateAccel(m));
        // Without an order the top speed is 0, which stops the actor here.
        const float top = t ? t->topSpeed : 0.0f;
        if (*tr.speed > top)
            tr.SetSpeed(top);
    } else {
        // While slowing, speed decays by 1 percent a call, 30 to 29.7, instead of being cut to the
        // new top in one step.
        tr.SetSpeed(*tr.speed * 0.99f);
    }
    // Facing follows the heading just turned above, by at most 15 degrees a call.
    tr.SetFacing(tr.Facing() +
                 CAngle::ClampSigned(tr.Heading() - tr.Facing(), CAngle(15.0f * kDegree)));
    setAnimRate(a, reversal ? 1.0f : slowing ? 0.7f : GetAnimRate(a, false));
    AI_StepWithRinkClamp(m);
}

// Braking

bool CBrakeState::IsFacingTarget(CAIStateMachine& m, CAngle* out) {
    CAIObject* a = m.owner;
    if (!a)
        return false;
    const CTactician* t = orderOf(m);
    // The point to face is chosen in order: the attacked net for a puck carrier, the ordered
    // target, the puck, and last the actor's own position.
    CFVector3 to;
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    if (AI_HasPuck(a) && b && b->GetAttackNet())
        to = AIOBJ_GetPosition(b->GetAttackNet());
    else if (t && t->targetActor)
        to = AIOBJ_GetPosition(t->targetActor);
    else if (const tPuck* p = PUCK_Get())
        to = CFVector3(p->position[0], p->position[1], p->position[2]);
    else
        to = AIOBJ_GetPosition(a);
    const CAngle angle = AIUTIL_AngleToPoint(AIOBJ_GetPosition(a), to) - AI_Traj(a).Facing();
    if (out)
        *out = angle;
    return CAngle::Magnitude(angle) < 30.0f * kDegree;
}

// Stop-turn clips end by speed, at 5.3 or already at 7.2 for a sprint order. Other clips end once
// the frames left fit inside the blend, so the next clip blends over their tail. The owner must
// not be null.
bool CBrakeState::IsStopDone(CAIStateMachine& m) {
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    if (cur.has && LOCO_IsStopTurnAnim(cur.id)) {
        const CTactician* t = orderOf(m);
        return *AI_Traj(m.owner).speed <= (t && t->speedClass == 3 ? 7.2f : 5.3f);
    }
    return cur.Remaining() <= m.currentBlend;
}

std::int32_t CBrakeState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 602;
    const int puck = AI_HasPuck(a) ? 2 : puckNear(a) ? 1 : 0;
    CAngle angle(0.0f);
    const bool facing = IsFacingTarget(m, &angle);
    // The stick side flips the result, so the same target direction selects opposite clips for
    // left and right sticks.
    const int side = (AI_IsAngleNegative(angle) ? 1 : 0) ^ (stickSide(a) ? 1 : 0);
    m.endFrame = -1.0f;
    if (a->kind == 5)
        return side ? 412 : 411;
    const bool mid = LOCO_IsMidSpeed(*AI_Traj(a).speed);
    // Three puck cases for each side: a carrier on side 1 reads entry 2 + 3 = 5.
    const int i = puck + 3 * side;
    if (facing)
        return mid ? LOCO_STOP_FACING_MID[i] : LOCO_STOP_FACING[i];
    // Tested after facing and before the speed split, so a target almost behind gets a stop turn
    // at any speed.
    if (CAngle::Magnitude(angle) > 150.0f * kDegree)
        return LOCO_STOP_TURN[i];
    return mid ? LOCO_STOP_MID[i] : LOCO_STOP_OTHER[i];
}

void CBrakeState::Update(CAIStateMachine& m) {
    if (!m.owner || !IsStopDone(m))
        return;
    const CTactician* t = orderOf(m);
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    const bool idle = !t || t->speedClass == 0 || t->facingMode == 0;
    // After a stop-turn clip even an idle actor goes on to slow skating, not to a glide.
    if (idle && !(cur.has && LOCO_IsStopTurnAnim(cur.id)))
        m.ChangeState(CGlideState::Get());
    else
        m.ChangeState(CSlowSkateState::Get());
}

float CBrakeState::GetBrakeDecel(const CAIObject* actor, float frames) {
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    const float speed = *AI_Traj(actor).speed;
    // Scales the mode 2 deceleration by clip: in a stop turn 2.0 from speed 45 up and 1.06 below,
    // 1.3 for clips 602 and 603, otherwise 0.83. Move adds the result to the speed, so it has to
    // be negative to slow the actor.
    float factor = 0.83f;
    if (cur.has && LOCO_IsStopTurnAnim(cur.id))
        factor = speed >= 45.0f ? 2.0f : 1.06f;
    else if (cur.has && (cur.id == 602 || cur.id == 603))
        factor = 1.3f;
    return GetBrakeDecelForMode(actor, 2, frames) * factor;
}

void CBrakeState::Move(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    // Only the facing takes the clip's turn; the heading stays, so the body rotates while the
    // slide keeps its direction.
    if (cur.has)
        tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
    tr.AddSpeed(GetBrakeDecel(m.owner, 0));
    AI_StepWithRinkClamp(m);
}
