/*
 * Moves skaters through two skating states, sharp turns and slow skating. In each, ChooseAnim
 * picks an animation from the turn angle, stick side and puck, Update decides when to leave, and
 * Move turns the playing animation or the current order into speed, heading and facing. The states
 * share the machine's desired heading, turn angle, previous state and blend settings. A turn mode
 * kept per handle links the steps of a sharp turn, and a heading stored per handle does the same
 * for slow skating; both are set in Enter, which has to run before the other steps.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/rinkshape.h"
#include "cmn/ai/core/skatehelpers.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_request.h"

namespace {
using namespace skatehelp;
constexpr float kDegree = kAnglePi / 180.0f;

// The bit 0x20 is one of the two that CSharpTurnState::Move looks for in the node flags before it
// slows the actor; without an animation request nothing is marked.
void markBraking(const CAIObject* a) {
    if (CAnimRequest* r = AI_GetAnimRequest(a))
        r->SetNodeFlags(0x20);
}

bool isSmallTurn(std::int32_t id) {
    return id >= 41 && id <= 44;
}
bool isWideTurn(std::int32_t id) {
    return id >= 387 && id <= 390;
}
bool isPivotTurn(std::int32_t id) {
    return id == 456 || id == 457;
}
// The body's size scales the motion its animations drive.
float driveScale(const CAIObject* a) {
    // An object that is no tThinkingBiped, a missing render actor or a size of 0 or less all count
    // as scale 1, which leaves the animation's speed unscaled.
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b && b->renderActor && b->renderActor->sizeA > 0 ? b->renderActor->sizeA : 1.0f;
}
bool isStraightSlow(std::int32_t id) {
    return id == 397 || id == 447 || id == 448;
}
} // namespace

// Sharp turns at speed

CSharpTurnState::CSharpTurnState() : CAISkateState(0, nullptr, 1.0f, 1) {
    LOCO_InitTables();
}

// Small turns count as started from their first frame and pivot turns never do, so Update cannot
// break off a pivot for a reversed heading. Anything else has to be past frame 4.
bool CSharpTurnState::IsPastTurnStart(CAIStateMachine& m) {
    const AICurrentAnim cur = AI_GetCurrentAnim(m.owner);
    return isSmallTurn(cur.id) || (!isPivotTurn(cur.id) && cur.frame > 4.0f);
}

// Decides between pivot and wide turn. For kind 0 the boards or a corner are reason enough;
// elsewhere the actor needs the puck, an order of speed class 3, a speed above 32.5 and a heading
// error from 130 up to just under 180 degrees. At speed 40 an error of 150 passes and one of 120
// does not.
bool CSharpTurnState::CanTurn(CAIStateMachine& m) {
    const CAIObject* a = m.owner;
    if (!a || a->kind != 0)
        return false;
    if (AIUTIL_IsNearBoards(a, -1, -1))
        return true;
    const CFVector3 p = AIOBJ_GetPosition(a);
    const std::int32_t zone = RINK_Region(p.x, p.z, 240.0f);
    if (zone == 0 || zone == 2 || zone == 6 || zone == 8) {
        CFVector3 normal(0, 0, 0);
        RINK_BoardDistance(p.x, p.z, zone, 0.0f, &normal);
        // A normal left at zero gives no board direction, so the corner does not count and the
        // open-ice test below decides.
        if (normal.x != 0.0f || normal.y != 0.0f || normal.z != 0.0f)
            return true;
    }
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const float d = CAngle::Magnitude(m.desiredHeading - tr.Heading());
    return AI_HasPuck(a) && t && t->speedClass == 3 && *tr.speed > 32.5f && d >= 130.0f * kDegree &&
           d < 180.0f * kDegree;
}

std::int32_t CSharpTurnState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 43;
    const int side = (AI_IsAngleNegative(m.turnAngle) ? 1 : 0) ^ (stickSide(a) ? 1 : 0);
    const int puck = a->kind != 5 && (AI_HasPuck(a) || puckNear(a)) ? 1 : 0;
    m.startFrame = 0;
    m.endFrame = 0;
    m.nextBlend = 6.0f;
    // The row runs from 0 to 3: a negative turn with stick side 0 and the puck gives 1 + 2 * 1 =
    // 3. The size of the turn then selects the table that row is read from.
    const int i = puck + 2 * side;
    if (CAngle::Magnitude(m.turnAngle) < LOCO_SHARP_TURN_DEGREES * kDegree)
        return LOCO_SMALL_TURN[i];
    return CanTurn(m) ? LOCO_PIVOT_TURN[i] : LOCO_WIDE_TURN[i];
}

void CSharpTurnState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    if (!m.owner)
        return;
    const bool negative = AI_IsAngleNegative(m.turnAngle);
    // Mode 1 stands for a negative turn and -1 for a positive one. Refresh and Update compare the
    // turn still needed with it, and Move takes its direction from it.
    LOCO_SetTurnMode(m.owner->handle, negative ? 1 : -1);
}

// Returns true while the turn may go on and false once it has ended, which makes Update choose the
// next state. It can change the turn mode on the way, so a mode read before the call may be stale.
bool CSharpTurnState::Refresh(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return false;
    const int h = a->handle;
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    AITrajView tr = AI_Traj(a);
    const std::int32_t mode = LOCO_GetTurnMode(h);
    const CAngle need = m.desiredHeading - tr.Heading();
    if (cur.has && isWideTurn(cur.id)) {
        // The wide turn has lost its ground: no mode is set for kind 0 or 5, the angle is no
        // longer sharp, or speed is down to 40% of the reference top speed. The state stays
        // whether or not the animation is restarted.
        if ((mode == 0 && (a->kind == 0 || a->kind == 5)) ||
            CAngle::Magnitude(m.turnAngle) < LOCO_SHARP_TURN_DEGREES * kDegree ||
            !(*tr.speed > 0.4f * s_referenceTopSpeed)) {
            RestartIfChanged(m);
            return true;
        }
        markBraking(a);
        if (a->controller >= 0)
            return true;
        const bool animPositive = cur.id == 387 || cur.id == 389;
        const bool needPositive = !AI_IsAngleNegative(need);
        const bool modeMatches = (mode == -1 && needPositive) || (mode == 1 && !needPositive);
        // Close to a full reversal the sign of the needed turn can flip. If it agrees with the
        // mode while the animation turns the other way, the turn ends: +175 degrees, mode -1 and
        // animation 388 lead to mode 3.
        if (CAngle::Magnitude(need) > 170.0f * kDegree && modeMatches &&
            animPositive != needPositive) {
            LOCO_SetTurnMode(h, animPositive ? 4 : 3);
            return false;
        }
        return true;
    }
    if (cur.has && isSmallTurn(cur.id)) {
        if (cur.Remaining() <= m.currentBlend)
            return false;
        const float exit = cur.id <= 42 ? 11.0f : 10.0f;
        // The decision falls in the single frame after the exit frame: for id 41 the exit is 11,
        // so frame 11.4 passes while 10.9 and 12.0 do not.
        if (!(exit <= cur.frame && exit > cur.frame - 1.0f))
            return true;
        const bool needPositive = !AI_IsAngleNegative(need);
        if ((mode == -1 && needPositive) || (mode == 1 && !needPositive))
            return true;
        // Mode 5 makes Update go on to slow skating even where CSlowSkateState::CanEnter refuses,
        // unless there is no order to move.
        LOCO_SetTurnMode(h, 5);
        return false;
    }
    if (cur.has && isPivotTurn(cur.id)) {
        if (cur.Remaining() <= 1.0f) {
            tr.HeadingToFacing();
            return false;
        }
        return true;
    }
    return cur.Remaining() > m.currentBlend;
}

void CSharpTurnState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const int h = a->handle;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const CAngle need = m.desiredHeading - tr.Heading();
    const std::int32_t mode = LOCO_GetTurnMode(h);
    // A reversal of the needed turn ends the turn; a turn that still goes its
    // way falls through to the exit test, or a small turn (always past its
    // start) would never reach its exit frame and a wide one never brake.
    if ((a->kind == 0 || a->kind == 5) && IsPastTurnStart(m) &&
        CAngle::Magnitude(need) < 135.0f * kDegree) {
        // A positive need belongs to mode -1, so under another mode the turn runs the wrong way
        // and is left at once. Mode 3 records a positive need, mode 4 below a negative one.
        if (!AI_IsAngleNegative(need) && mode != -1) {
            LOCO_SetTurnMode(h, 3);
            m.ChangeState(CSkateState::Get());
            return;
        }
        if (AI_IsAngleNegative(need) && mode != 1) {
            LOCO_SetTurnMode(h, 4);
            m.ChangeState(CSkateState::Get());
            return;
        }
    }
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    // Nothing playing counts as the turn's exit.
    if (!cur.has || AI_IsExitTablePassed(cur, LOCO_TURN_EXITS, m.currentBlend)) {
        // This case comes before Refresh, so an actor with no controller and no puck who is still
        // moving and over 85 degrees off brakes instead of finishing the turn.
        if (a->controller < 0 && !AI_HasPuck(a) && LOCO_IsMoving(*tr.speed) &&
            CAngle::Magnitude(need) > 85.0f * kDegree) {
            m.ChangeState(CBrakeState::Get());
        } else if (!Refresh(m)) {
            // Coming from a sharp turn, CanEnter also asks whether slow skating would pick a
            // turning animation. The mode is read again below because Refresh may just have set it
            // to 5.
            const bool slow = CSlowSkateState::CanEnter(m);
            if (cur.has && isPivotTurn(cur.id))
                m.ChangeState(slow ? static_cast<CAIState*>(CSlowSkateState::Get())
                                   : static_cast<CAIState*>(CSkateState::Get()));
            else if (!t || t->speedClass == 0)
                m.ChangeState(CGlideState::Get());
            else if (!slow && LOCO_GetTurnMode(h) != 5)
                m.ChangeState(CSkateState::Get());
            else
                m.ChangeState(CSlowSkateState::Get());
        }
        return;
    }
    if (!t || t->speedClass == 0)
        m.RequestState(CGlideState::Get());
}

void CSharpTurnState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const float d = CAngle::Magnitude(m.desiredHeading - tr.Heading());
    const float sign = LOCO_GetTurnMode(a->handle) == -1 ? 1.0f : -1.0f;
    float rate;
    if (cur.has && isSmallTurn(cur.id)) {
        // A tenth of the remaining error per call lets the turn ease out: 90 degrees left gives 9,
        // the next 81 give 8.1.
        rate = sign * 0.1f * d;
    } else if (cur.has && isPivotTurn(cur.id)) {
        // Within 25 degrees of the desired heading the animation supplies only the speed, and
        // facing closes in by at most 5 degrees a call.
        if (d < 25.0f * kDegree) {
            tr.SetSpeed(cur.driveSpeed);
            tr.SetFacing(tr.Facing() + CAngle::ClampSigned(m.turnAngle, CAngle(5.0f * kDegree)));
        } else {
            // Facing has to advance first, because the heading is built from the new facing plus
            // the animation's direction of travel.
            tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
            tr.SetHeading(tr.Facing() + CAngle(cur.driveDirection));
            tr.SetSpeed(cur.driveSpeed);
        }
        AI_StepWithRinkClamp(m);
        return;
    } else if (a->kind == 5) {
        rate = sign * 0.1f * d;
    } else {
        rate = sign * TURN[LOCO_SpeedIndex(*tr.speed)] * d;
    }
    tr.TurnHeading(CAngle(rate));
    // Facing follows the heading in limited steps: a gap of 20 degrees closes by 15 on open ice
    // but only by 5 near the boards.
    const float limit = (AIUTIL_IsNearBoards(a, -1, -1) ? 5.0f : 15.0f) * kDegree;
    tr.SetFacing(tr.Facing() + CAngle::ClampSigned(tr.Heading() - tr.Facing(), CAngle(limit)));
    // With neither flag set only a small turn under an order gains speed, 1.69 for an acceleration
    // of 1. Either flag applies the slowing factor for the current speed instead.
    if (!(cur.nodeFlags & (0x20u | 0x80u))) {
        if (cur.has && isSmallTurn(cur.id) && t)
            tr.AddSpeed(t->acceleration * 1.3f * 1.3f);
    } else {
        tr.SetSpeed(*tr.speed * DECEL[LOCO_SpeedIndex(*tr.speed)]);
    }
    if (t && *tr.speed > t->topSpeed)
        tr.SetSpeed(t->topSpeed);
    AI_StepWithRinkClamp(m);
}

// Slow skating

bool CSlowSkateState::IsStraightAnim(std::int32_t id) {
    return isStraightSlow(id);
}

bool CSlowSkateState::CanEnter(CAIStateMachine& m) {
    if (!m.owner || !(*AI_Traj(m.owner).speed < LOCO_SLOW_SKATE_LIMIT))
        return false;
    // Out of a sharp turn the speed limit is not enough: slow skating must also have a turning
    // animation to offer, and a straight choice refuses the entry.
    if (m.current == CSharpTurnState::Get()) {
        CSlowSkateState* s = CSlowSkateState::Get();
        // The choice is asked without leaving its settings on the machine.
        const float start = m.startFrame, blend = m.nextBlend;
        const std::int32_t id = s ? s->ChooseAnim(m) : -1;
        m.startFrame = start;
        m.nextBlend = blend;
        return !isStraightSlow(id);
    }
    return true;
}

std::int32_t CSlowSkateState::ChooseAnim(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return 397;
    if (a->kind == 5)
        return 409;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const int puck = AI_HasPuck(a) ? 2 : puckNear(a) ? 1 : 0;
    const int sprint = t && t->speedClass == 3 ? 1 : 0;
    m.startFrame = 0;
    // A restart within the state gets the longer blend of 6, an entry from another state 3. The
    // stop-turn cases below override both.
    m.nextBlend = m.current == CSlowSkateState::Get() ? 6.0f : 3.0f;
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    if (!cur.has)
        return 397;
    if (cur.id == 451 || LOCO_IsStopTurnAnim(cur.id)) {
        // Animation 451 and the stop-turns carry on from their present frame, without a blend,
        // while the actor is over 140 degrees off or has nowhere to go. The last frame of 451
        // lifts the angle condition but not the others.
        const float mm = CAngle::Magnitude(tr.Heading() - m.desiredHeading);
        const bool nearEnd = cur.id == 451 && cur.Remaining() <= 1.0f;
        if ((mm > 140.0f * kDegree && !nearEnd) || !t || t->targetDistance <= 0 ||
            t->speedClass == 0) {
            m.startFrame = cur.frame;
            m.nextBlend = 0;
            setAnimRate(a, 1.0f);
            return cur.id;
        }
    }
    const float turn = CAngle::Magnitude(m.turnAngle);
    // Below 45 degrees a straight animation already playing is kept, so slight changes do not
    // restart it. Otherwise puck near and speed class 3 give row 1 + 3 = 4.
    if (turn < 45.0f * kDegree)
        return isStraightSlow(cur.id) ? cur.id : LOCO_SLOW_STRAIGHT[puck + 3 * sprint];
    if (LOCO_IsStopTurnAnim(cur.id))
        m.nextBlend = 6.0f;
    // The stick side enters inverted compared with CSharpTurnState::ChooseAnim, so a side value
    // from one state does not fit the other's tables.
    const int side = (AI_IsAngleNegative(m.turnAngle) ? 1 : 0) ^ (stickSide(a) == 0 ? 1 : 0);
    if (turn < 135.0f * kDegree)
        return LOCO_SLOW_TURNING[puck + 3 * side];
    // Animations 641 and 643 have their own follow-ups out of the brake state; a puck that is
    // merely near counts like one that is held.
    if (m.previous == CBrakeState::Get() && cur.id == 641)
        return puck == 0 ? 454 : 453;
    if (m.previous == CBrakeState::Get() && cur.id == 643)
        return puck == 0 ? 455 : 452;
    return LOCO_SLOW_SHARP[puck + 3 * side];
}

void CSlowSkateState::Enter(CAIStateMachine& m) {
    CAISkateState::Enter(m);
    CAIObject* a = m.owner;
    if (!a)
        return;
    AITrajView tr = AI_Traj(a);
    const CTactician* t = orderOf(m);
    if (LOCO_IsStopTurnAnim(AI_GetCurrentAnim(a).id)) {
        // With no distance left to the target the actor is turned straight back: a heading of 30
        // degrees becomes 210.
        if (t && t->targetDistance <= 0)
            m.desiredHeading = tr.Heading() + CAngle(kAnglePi);
        tr.SetHeading(m.desiredHeading);
    }
    if (a->kind == 5)
        tr.SetHeading(m.desiredHeading);
    // This is the reference for the rest of the state: Update measures new desired headings
    // against it, and Move holds it while coasting.
    if (a->handle < AI_HANDLES)
        m_storedHeading[a->handle] = m.desiredHeading;
}

// Restarts once at most in a row: afterwards previous is this state, so the next call fails at
// once. Move reads the same value and treats the restart as coming out of a turn.
bool CSlowSkateState::Refresh(CAIStateMachine& m) {
    if (m.previous == CSlowSkateState::Get() || !RestartIfChanged(m))
        return false;
    m.previous = m.current;
    AITrajView tr = AI_Traj(m.owner);
    // The restart costs half the speed but never leaves less than 25: 60 becomes 30, and 40
    // becomes 25.
    const float half = 0.5f * *tr.speed;
    tr.SetSpeed(half > 25.0f ? half : 25.0f);
    return true;
}

CAngle CSlowSkateState::StoredHeading(int handle) const {
    return handle >= 0 && handle < AI_HANDLES ? m_storedHeading[handle] : CAngle(0.0f);
}

void CSlowSkateState::Update(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const int h = a->handle;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const bool arrived = t && t->HasArrived();
    const bool latch = t && t->arrivalLatch;
    const CAngle stored = StoredHeading(h);
    // An actor without a controller can abandon the start only in frames 0 to 3, on arrival or
    // when the desired heading has moved 90 degrees or more from the stored one.
    if (a->controller < 0 && static_cast<int>(cur.frame) <= 3) {
        if (CAngle::Magnitude(m.desiredHeading - stored) >= 90.0f * kDegree || arrived) {
            m.ChangeState(CGlideState::Get());
            return;
        }
    }
    bool decided = false;
    const bool endsSoon = cur.id == 451 || LOCO_IsStopTurnAnim(cur.id);
    const bool done = cur.Remaining() <= (endsSoon ? 1.0f : 6.0f);
    if (done && endsSoon)
        markBraking(a);
    if (done) {
        // Past this test the latch is set and the target not reached, which also means that the
        // order is not null.
        if (!latch || arrived) {
            m.ChangeState(arrived ? static_cast<CAIState*>(CGlideState::Get())
                                  : static_cast<CAIState*>(CSkateState::Get()));
            return;
        }
        const auto* b = CLASS_cast<const tThinkingBiped*>(a);
        // Measures the heading against the attacking direction: with attacksPositive false, 170
        // degrees becomes 350, only 10 from zero. Under 60 the actor may have to brake before
        // going backwards.
        const CAngle reversed =
            b && b->attacksPositive ? tr.Heading() : tr.Heading() + CAngle(kAnglePi);
        if (*tr.speed < LOCO_MOVING_SPEED || CAngle::Magnitude(reversed) >= 60.0f * kDegree)
            m.RequestState(CBackTransitionState::Get());
        else if (CAngle::Magnitude(m.desiredHeading - tr.Heading()) > 120.0f * kDegree)
            m.RequestState(CBrakeState::Get());
        else
            m.RequestState(CBackTransitionState::Get());
        // The function runs on after a request, so this flag stops the checks below for those who
        // are not chasing the puck.
        decided = true;
    } else if (AI_IsExitTablePassed(cur, LOCO_SLOW_EXITS, 6.0f)) {
        if (!t || t->speedClass == 0 || ((t->facingMode == 0 || t->facingMode == 2) && arrived)) {
            m.ChangeState(CGlideState::Get());
            return;
        }
        if (!arrived && CAngle::Magnitude(m.desiredHeading - stored) >= 60.0f * kDegree) {
            Refresh(m);
            decided = true;
        }
    }
    const TeamLineup* lineup = TEAMLINEUP_Get(a->team);
    const bool chaser = lineup && lineup->puckChaser && lineup->puckChaser == SKATER_Get(h);
    // The puck chaser alone may cut the animation short while under a moving order; others get
    // further only when standing without a decision.
    if ((a->kind == 5 || !chaser) && (decided || (t && t->speedClass != 0)))
        return;
    const float turn = CAngle::Magnitude(m.turnAngle);
    if (!((latch && !arrived) || turn > LOCO_SHARP_TURN_DEGREES * kDegree))
        return;
    for (const AIExitRow* row = LOCO_SLOW_EXITS; row->id != -1; ++row) {
        if (row->id != cur.id || row->flag != 0)
            continue;
        // A row counts only in the frame that crosses it: one at frame 12 fits from 12 up to just
        // under 13.
        const float past = cur.frame - static_cast<float>(row->frame);
        if (past >= 0 && past < 1.0f) {
            if (latch && !arrived)
                m.ChangeState(CBackTransitionState::Get());
            else
                m.ChangeState(CSharpTurnState::Get());
            return;
        }
    }
}

void CSlowSkateState::Move(CAIStateMachine& m) {
    CAIObject* a = m.owner;
    if (!a)
        return;
    const CTactician* t = orderOf(m);
    AITrajView tr = AI_Traj(a);
    const CAngle five(5.0f * kDegree);
    // Kind 5 does not use the animation's motion: speed comes from the order, with at most 6
    // degrees of heading and 7 of facing per call.
    if (a->kind == 5) {
        tr.AddSpeed(t ? t->acceleration * 1.3f : 0.0f);
        if (t && *tr.speed > t->topSpeed)
            tr.SetSpeed(t->topSpeed);
        tr.TurnHeading(
            CAngle::ClampSigned(m.desiredHeading - tr.Heading(), CAngle(6.0f * kDegree)));
        tr.SetFacing(tr.Facing() + CAngle::ClampSigned(m.turnAngle, CAngle(7.0f * kDegree)));
        AI_StepWithRinkClamp(m);
        return;
    }
    const AICurrentAnim cur = AI_GetCurrentAnim(a);
    const int c = t ? t->speedClass : 0;
    const float top = t ? t->topSpeed : *tr.speed;
    const CAngle stored = StoredHeading(a->handle);
    const bool fromTurning =
        m.previous == CSharpTurnState::Get() || m.previous == CSlowSkateState::Get();
    // The animation's own motion, at the body's size.
    float drive = cur.driveSpeed * driveScale(a);
    float working = *tr.speed;
    float increment = 0;
    if (c <= 1) {
        if (c == 0) {
            // Without a moving order, speed above 10 fades by 3% a call, 20 to 19.4; at 10 or less
            // an increment of 1.5 is used instead.
            if (*tr.speed > 10.0f)
                working = 0.97f * *tr.speed;
            else
                increment = 1.5f;
        }
        drive *= AI_LookupDriveFactor(LOCO_SLOW_DRIVE, cur.id, c);
    } else {
        increment = t->acceleration * 1.3f;
    }
    if (cur.has && isStraightSlow(cur.id)) {
        // Until the exit frame the animation's own speed counts. After it, or after a restart of
        // this state, the skater's speed plus the increment takes over, capped at top.
        bool before = false;
        if (m.previous != CSlowSkateState::Get())
            for (const AIExitRow* row = LOCO_SLOW_EXITS; row->id != -1; ++row)
                if (row->id == cur.id && cur.frame <= static_cast<float>(row->frame))
                    before = true;
        if (c == 0 || (t && t->arrivalLatch)) {
            // Overwriting both machine values makes the easing below steer back to the stored
            // heading instead of the latest desired one.
            m.desiredHeading = stored;
            m.turnAngle = stored - tr.Facing();
        }
        if (!before) {
            const float v = working + increment;
            drive = v < top ? v : top;
            tr.SetHeading(tr.Facing());
        }
        tr.SetSpeed(drive);
        setAnimRate(a, GetAnimRate(a, false));
        tr.SetHeading(CAngle::Lerp(tr.Heading(), m.desiredHeading, 0.3f));
        tr.SetFacing(tr.Facing() + CAngle::ScaleSigned(m.turnAngle, 0.1f));
        AI_StepWithRinkClamp(m);
        return;
    }
    bool early = false;
    for (const AIExitRow* row = LOCO_SLOW_EXITS; row->id != -1; ++row)
        if (row->id == cur.id && row->kind == 0 && static_cast<float>(row->frame) >= cur.frame)
            early = true;
    // A skater who still has speed out of a turn keeps travelling along the stored heading, so the
    // animation-led path is switched off for him.
    const bool carry = fromTurning && *tr.speed > 5.0f;
    if (carry)
        early = false;
    const bool stopTurn = cur.has && LOCO_IsStopTurnAnim(cur.id);
    if (stopTurn)
        tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
    if (c == 0) {
        m.desiredHeading = stored;
        m.turnAngle = stored - tr.Facing();
    } else if (c >= 2 && fromTurning) {
        // This matters only at speed 5 or less, since faster skaters leave through the carry path:
        // an acceleration of 2 gives 2.6, cut to 1.04.
        increment *= 0.4f;
    }
    if (!early && carry) {
        // The direction of travel follows the desired heading only through changes of up to 10
        // degrees; a larger one leaves it where it was.
        if (CAngle::Magnitude(m.desiredHeading - stored) <= 10.0f * kDegree &&
            a->handle < AI_HANDLES)
            m_storedHeading[a->handle] = m.desiredHeading;
        tr.SetHeading(StoredHeading(a->handle));
        tr.SetSpeed(c == 3 ? drive * 1.06f : drive);
        AI_StepWithRinkClamp(m);
        return;
    }
    if (!early) {
        const float v = working + increment;
        tr.SetSpeed(v < top ? v : top);
        if (!stopTurn)
            tr.SetFacing(tr.Facing() + CAngle::ClampSigned(m.turnAngle, five));
        tr.HeadingToFacing();
    } else {
        // The stop-turn's own turn is already applied above.
        if (!stopTurn)
            tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
        // Uses the facing just advanced, so the animation's travel direction is applied relative
        // to the body's new position in the turn.
        tr.SetHeading(tr.Facing() + CAngle(cur.driveDirection));
        tr.SetSpeed(c == 3 ? drive * 1.06f : drive);
    }
    setAnimRate(a, GetAnimRate(a, false));
    AI_StepWithRinkClamp(m);
}
