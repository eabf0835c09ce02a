/*
 * Lets a skater coast: he slows under a light brake, turns within limits and plays a gliding
 * animation until his order calls for another state. One object keeps a countdown and an animation
 * rate for every handle, drawn afresh in Enter. Aim leaves the wanted heading and the remaining
 * turn in the state machine, and Update and Move both read them, Update to pick the next state and
 * Move to steer. ChooseAnim uses the countdown to hold back two special animations just after
 * entry.
 */
#include "cmn/ai/airecords.h"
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
#include "lib/anim/body_parts.h"
#include "lib/anim/player_request.h"
#include "lib/platform/math/trig.h"

namespace {
using namespace skatehelp;
// One degree in CAngle's own units, to compare with CAngle::Magnitude.
constexpr float kDegree = kAnglePi / 180.0f;

// 0.60, 0.65, ... 1.05.
float drawRate() {
    return static_cast<float>(AIUTIL_Random(10)) * 0.05f + 0.6f;
}

// The stop-turn is worth making when more than 3.3 ticks of braking lie
// above its threshold speed.
bool stopTurnCanStop(const CAIStateMachine& m) {
    const CTactician* t = orderOf(m);
    CStopTurnState* s = CStopTurnState::Get();
    // The deceleration must be negative, since LOCO_StopTurnTicks gives 0 otherwise. At speed 40
    // with -2 a tick and no sprint, (40 - 18) / 2 is 11 ticks, enough for a stop-turn.
    const float decel = s ? s->GetBrakeDecel(m.owner, 0) : -CAISkateState::s_hardBraking;
    const float ticks = LOCO_StopTurnTicks(*AI_Traj(m.owner).speed, t && t->speedClass == 3, decel);
    return LOCO_CanStopTurn(ticks);
}
} // namespace

// A skating state: the machine counts as in locomotion while gliding.
CGlideState::CGlideState() : CAISkateState(0x10, nullptr, 1.0f, 1) {
    for (int h = 0; h < AI_HANDLES; ++h) {
        m_rate[h] = 1.0f;
        m_countdown[h] = 0;
    }
    SetReference(55.0f);
}

float CGlideState::Rate(int handle) const {
    return validHandle(handle) ? m_rate[handle] : 1.0f;
}

std::int32_t CGlideState::Countdown(int handle) const {
    return validHandle(handle) ? m_countdown[handle] : 0;
}

void CGlideState::Enter(CAIStateMachine& m) {
    if (!m.owner)
        return;
    const int h = m.owner->handle;
    if (validHandle(h)) {
        // Gives 4 to 6; Update takes one off each time and ChooseAnim waits for a value below
        // zero, so a draw of 4 ends the wait on the fifth Update.
        m_countdown[h] = AIUTIL_Random(3) + 4;
        m_rate[h] = drawRate();
    }
    CAISkateState::Enter(m);
    // A stop-turn can leave travel and facing apart, so the glide starts with the heading brought
    // to the facing. The null check keeps a missing previous state from matching a missing
    // stop-turn state.
    if (m.previous && m.previous == CStopTurnState::Get())
        AI_Traj(m.owner).HeadingToFacing();
}

void CGlideState::Aim(CAIStateMachine& m) {
    if (!m.owner)
        return;
    const CTactician* t = orderOf(m);
    if (t && t->speedClass != 0 && !t->HasArrived()) {
        CAISkateState::Aim(m); // updates the puck-near flag too
        return;
    }
    AITrajView tr = AI_Traj(m.owner);
    // With no trip to make, an actor without a controller turns towards his target actor;
    // otherwise the present facing is wanted and the turn comes out as zero.
    if (m.owner->controller < 0 && t && t->targetActor)
        m.desiredHeading = AIUTIL_AngleBetween(m.owner, t->targetActor);
    else
        m.desiredHeading = tr.Facing();
    m.turnAngle = m.desiredHeading - tr.Facing();
    AI_UpdatePuckNearFlag(m.owner);
}

bool CGlideState::Refresh(CAIStateMachine& m) {
    if (!RestartIfChanged(m))
        return false;
    // A new rate is drawn only when the animation really restarted, so a running one keeps its
    // pace.
    if (m.owner && validHandle(m.owner->handle))
        m_rate[m.owner->handle] = drawRate();
    return true;
}

std::int32_t CGlideState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 380;
    if (a->kind == 5) {
        // This kind also needs its hand animations started, so choosing has a side effect here.
        PLAYERANIM_PlayHandAnims(a->handle, 3, 21);
        return 402;
    }
    const bool carries = AI_HasPuck(a);
    const CFVector3 p = AIOBJ_GetPosition(a);
    // Boards and net are checked before the lineup flags, so close to either the choice is plain:
    // 569 with the puck, 380 without.
    if (AIOBJ_FacesBoards(a) &&
        (AIUTIL_IsNearBoards(a, -1, -1) || AIARENA_IsDeepInCorner(p, 720.0f)))
        return carries ? 569 : 380;
    const auto* biped = CLASS_cast<const tThinkingBiped*>(a);
    CAIObject* attack = biped ? biped->GetAttackNet() : nullptr;
    CAIObject* defend = biped ? biped->GetDefendNet() : nullptr;
    CAIObject* net = p.x <= 0 || (attack && AIOBJ_GetPosition(attack).x <= 0) ? defend : attack;
    // The limit is a squared distance: 480 units.
    if (net && AIUTIL_DistSq(a, net) <= 230400.0f && DEFENCE_IsInFacing(net, a))
        return carries ? 569 : 380;
    const bool near = puckNear(a);
    // Lineup animations wait for the countdown and need the puck carried or near. Bit 1 wins over
    // bit 2, and bit 2 also requires that he does not carry.
    if (validHandle(a->handle) && m_countdown[a->handle] < 0 && (carries || near)) {
        const TeamLineup* lineup = TEAMLINEUP_Get(a->team);
        const std::uint8_t flags = lineup ? lineup->flags : 0;
        if (flags & 1)
            return 576;
        if ((flags & 2) && !carries)
            return 640;
    }
    if (carries)
        return 378;
    return near ? 379 : 380;
}

void CGlideState::Update(CAIStateMachine& m) {
    if (!m.owner)
        return;
    const int h = m.owner->handle;
    if (validHandle(h))
        --m_countdown[h];
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(m.owner);
    // Measured from the direction of travel, while turnAngle is measured from the facing; the
    // choices below use both.
    const CAngle diff = m.desiredHeading - tr.Heading();
    if (t && t->HasArrived()) {
        m.Refresh();
        return;
    }
    if (t && t->arrivalLatch) {
        // Too fast simply to slow down: a reversal beyond 120 degrees takes the stop-turn, a
        // smaller one the back transition. Without that speed only the turn of the body decides.
        if (!IsSlow(m) && stopTurnCanStop(m)) {
            if (CAngle::Magnitude(diff) > 120.0f * kDegree)
                m.RequestState(CStopTurnState::Get());
            else
                m.RequestState(CBackTransitionState::Get());
        } else if (CAngle::Magnitude(m.turnAngle) >= 90.0f * kDegree) {
            m.RequestState(CBackStartState::Get());
        } else {
            m.RequestState(CSlowSkateState::Get());
        }
        return;
    }
    // A speed class of 0 asks for no movement, so the glide goes on.
    if (t && t->speedClass != 0) {
        if (t->facingMode == 0 && t->HasArrived())
            return;
        if (CSlowSkateState::CanEnter(m))
            m.RequestState(CSlowSkateState::Get());
        else
            m.RequestState(CSkateState::Get());
    }
}

void CGlideState::Move(CAIStateMachine& m) {
    if (!m.owner)
        return;
    AITrajView tr = AI_Traj(m.owner);
    // Brake first: the speed test below then sees this tick's speed, and a skater who has just
    // stopped takes the standing branch.
    tr.AddSpeed(GetBrakeDecelForMode(m.owner, 2, 0));
    const CAngle want = m.desiredHeading - tr.Heading();
    // Steering is left alone once another state has been requested.
    if ((m.turnAngle.value != 0 || want.value != 0) && !m.requested) {
        if (*tr.speed > 0) {
            // Path and body turn under separate limits, so the skater can face away from his line
            // of travel for a while.
            tr.TurnHeading(CAngle::ClampSigned(want, headingLimit));
            tr.SetFacing(tr.Facing() + CAngle::ClampSigned(m.turnAngle, facingLimit));
        } else {
            tr.HeadingToFacing();
        }
    }
    // A rate redrawn by Refresh reaches the running animation here.
    if (validHandle(m.owner->handle))
        setAnimRate(m.owner, m_rate[m.owner->handle]);
    AI_StepWithRinkClamp(m);
}
