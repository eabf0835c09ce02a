#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "support/ai_motion.h"
#include "support/anim_request_double.h"

#include <gtest/gtest.h>

namespace {

constexpr float kDeg = kAnglePi / 180.0f;

class BackTransitions : public AIMotionFixture {};

TEST_F(BackTransitions, AStopTurnIsWorthMakingOnlyAboveThreeAndAThirdTicksOfBraking) {
    struct Case {
        float speed;
        int speedClass;
        bool can;
    };
    // The stop-turn brakes at the base rate of its order's class: 1.8 in class 2.
    const Case cases[] = {
        {17.9f, 2, false}, {18.0f + 1.8f * 3.2f, 2, false}, {18.0f + 1.8f * 3.4f, 2, true},
        {24.9f, 3, false}, {25.0f + 1.8f * 3.4f, 3, true},  {30.0f, 2, true}};
    // Class 2 counts from 18: 3.2 ticks above it, a speed of 23.76, is too little, and 3.4 ticks,
    // 24.12, is enough. Class 3 counts from 25, so 24.9 fails there although it would pass in
    // class 2.
    for (const Case& c : cases) {
        Put(3, 0, 0, 0, 0, c.speed);
        Order(3).speedClass = c.speedClass;
        EXPECT_EQ(CStopTurnState::CanStop(Machine(3)), c.can) << c.speed;
    }
    // Entered 3.6 above the threshold: 2 ticks, the five braking frames plus one over them.
    Put(3, 0, 0, 0, 0, 21.6f);
    Order(3).speedClass = 2;
    EXPECT_NEAR(CStopTurnState::GetStopTicks(Machine(3)), 2.0f, 1e-4f);
    Machine(3).ChangeState(CStopTurnState::Get());
    EXPECT_NEAR(CStopTurnState::Get()->Rate(3), 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Machine(3).endFrame, 11.0f);
    Put(3, 0, 0, 0, 0, 18.9f); // half a tick: 12.0 capped
    Machine(3).ChangeState(CStopTurnState::Get());
    EXPECT_FLOAT_EQ(CStopTurnState::Get()->Rate(3), 9.99f);
}

TEST_F(BackTransitions, StopAndBackTurnsTurnTowardAPassReceiverBeforeTheLoosePuck) {
    CAIStateMachine& m = Machine(5);
    Put(5, 0, 0, 0, 0, 20.0f);
    GiveCarrier(-1);
    PutPuck(1000, 500);
    // Receiver and puck lie at equal angles on opposite sides, so a change of target flips the
    // side of the turn and with it the animation.
    AI_Traj(Actor(9)).position[0] = -1000; // mirrored across the facing
    AI_Traj(Actor(9)).position[2] = 500;
    const std::int32_t towardPuck = CStopTurnState::Get()->ChooseAnim(m);
    const std::int32_t backTowardPuck = CBackTransitionState::Get()->ChooseAnim(m);
    PASS_GetCurrent().receiver = 9;
    EXPECT_NE(CStopTurnState::Get()->ChooseAnim(m), towardPuck);
    EXPECT_NE(CBackTransitionState::Get()->ChooseAnim(m), backTowardPuck);
    // Taking the receiver away must bring the first choice back, and it leaves no receiver in the
    // shared pass record.
    PASS_GetCurrent().receiver = -1;
    EXPECT_EQ(CStopTurnState::Get()->ChooseAnim(m), towardPuck);
}

TEST_F(BackTransitions, AStoredTurnOf350DegreesIsNoSmallTurnBackToForward) {
    CAIStateMachine& m = Machine(4);
    Put(4, 0, 0, 0, 0.1f, 20.0f);
    Order(4).SetTarget(0, 0, 2000);
    Order(4).speedClass = 2;
    RecordingAnimRequest anim;
    anim.Attach(Actor(4));
    anim.SetCurrent(385, 5, 30); // the transition plays on, the body not yet turned
    m.ChangeState(CBackTransitionState::Get());
    m.turnAngle = CAngle(350.0f * kDeg);
    // 350 degrees is just 10 the other way, but the stored angle is compared as it stands, so the
    // state stays. Frame 5 of 30 is not the end of the animation, so the later request comes from
    // the small angle. Calling the state's own Update keeps requested readable before the machine
    // acts on it.
    CBackTransitionState::Get()->Update(m);
    CBackTransitionState::Get()->Update(m);
    EXPECT_EQ(m.requested, nullptr);
    m.turnAngle = CAngle(10.0f * kDeg);
    CBackTransitionState::Get()->Update(m);
    EXPECT_EQ(m.requested, CSkateState::Get());
    anim.Detach();
}

TEST_F(BackTransitions, ABackStartDecidesEarlyAtItsEndAndAtFrameSeventeen) {
    CAIStateMachine& m = Machine(5);
    Put(5, 0, 0, 0, 0, 2.0f);
    SKATER_Get(5)->hand = 1; // stick side 0
    m.turnAngle = CAngle(175.0f * kDeg);
    EXPECT_EQ(CBackStartState::Get()->ChooseAnim(m), 460);
    m.turnAngle = CAngle(100.0f * kDeg);
    EXPECT_EQ(CBackStartState::Get()->ChooseAnim(m), 595);
    // 260 is 100 degrees to the other side, so it gets the partner of the animation that 100 got.
    m.turnAngle = CAngle(260.0f * kDeg);
    EXPECT_EQ(CBackStartState::Get()->ChooseAnim(m), 596);
    // With nothing playing it decides at once, and asks for slow skating by request.
    Put(5, 0, 0, 0, 0, 10.0f);
    Order(5).SetTarget(0, 0, 2000);
    Order(5).speedClass = 2;
    Order(5).facingMode = 1;
    m.ChangeState(CBackStartState::Get());
    m.turnAngle = CAngle(0.0f);
    CBackStartState::Get()->Update(m);
    EXPECT_EQ(m.current, CBackStartState::Get());
    EXPECT_EQ(m.requested, CSlowSkateState::Get());
}

TEST_F(BackTransitions, ABackwardTurnKeepsTheFacingOppositeTheHeading) {
    CAIStateMachine& m = Machine(6);
    Put(6, 0, 0, kAnglePi, 0, 10.0f);
    Order(6).topSpeed = 20;
    Order(6).acceleration = 1;
    m.ChangeState(CBackTurnState::Get());
    // One Move turns the heading by 0.1 of the 1.0 wanted, and the facing has to turn with it or
    // the two would no longer be pi apart.
    m.desiredHeading = CAngle(kAnglePi - 1.0f);
    m.Move();
    AITrajView tr = AI_Traj(Actor(6));
    EXPECT_NEAR(tr.Heading().value, kAnglePi - 0.1f, 1e-5f);
    EXPECT_NEAR(CAngle::Magnitude(tr.Facing() - tr.Heading()), kAnglePi, 1e-5f);
    EXPECT_NEAR(*tr.speed, 11.3f, 1e-5f);
}

TEST_F(BackTransitions, AGoalieSkatesWithOrWithoutThePuckAndIdlesOnArrival) {
    ASSERT_NE(AI_GetGoalie(0, 0), nullptr);
    const int g = AI_GetGoalie(0, 0)->handle;
    CAIStateMachine& m = Machine(g);
    EXPECT_EQ(CGoalieSkateState::Get()->ChooseAnim(m), 605);
    GiveCarrier(g);
    EXPECT_EQ(CGoalieSkateState::Get()->ChooseAnim(m), 604);
    EXPECT_FLOAT_EQ(m.startFrame, 0.0f);
    GiveCarrier(-1);
    Put(g, 0, 0, 0, 0, 0);
    Order(g).SetTarget(0, 0, 0);
    m.ChangeState(CGoalieSkateState::Get());
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CGoalieIdleState::Get());
}

} // namespace

namespace {

class BackTransitionsPlaying : public AIMotionFixture {};

TEST_F(BackTransitionsPlaying, ABackStartEntersSlowSkatingAtOnceOnlyAtFrameSeventeen) {
    struct Case {
        float frame;
        bool atOnce;
    };
    const Case cases[] = {{17.0f, true}, {17.9f, true}, {2.0f, false}, {27.0f, false}};
    // 17.0 and 17.9 both count as frame 17 and switch at once. At 2.0 and 27.0 the state goes
    // through requested instead, and current stays as it was.
    for (const Case& c : cases) {
        CAIStateMachine& m = Machine(5);
        RecordingAnimRequest anim;
        anim.Attach(Actor(5));
        Put(5, 0, 0, 0, 0, 10.0f);
        Order(5).SetTarget(0, 0, 2000);
        Order(5).speedClass = 2;
        Order(5).facingMode = 1;
        anim.SetCurrent(595, 0, 30);
        m.ChangeState(CBackStartState::Get());
        anim.SetCurrent(595, c.frame, 30);
        m.turnAngle = CAngle(0.0f);
        CBackStartState::Get()->Update(m);
        EXPECT_EQ(m.current == CSlowSkateState::Get(), c.atOnce) << c.frame;
        EXPECT_EQ(m.requested == CSlowSkateState::Get(), !c.atOnce) << c.frame;
        // The rows share one machine, so a leftover request would carry into the next. The
        // recorder lives for one row and must be detached from the actor before it goes out of
        // scope.
        m.requested = nullptr;
        anim.Detach();
    }
}

TEST_F(BackTransitionsPlaying, AGoalieKeepsHisSkatingFrameBetween604And605) {
    const int g = AI_GetGoalie(0, 0)->handle;
    CAIStateMachine& m = Machine(g);
    RecordingAnimRequest anim;
    anim.Attach(Actor(g));
    anim.SetCurrent(605, 7.5f, 20);
    GiveCarrier(g);
    EXPECT_EQ(CGoalieSkateState::Get()->ChooseAnim(m), 604);
    // 605 and 604 are skating without and with the puck, so gaining it carries the frame over and
    // the stride goes on from 7.5. Coming from 380 there is no stride to keep, and it starts at 0.
    EXPECT_FLOAT_EQ(m.startFrame, 7.5f);
    anim.SetCurrent(380, 4.0f, 20); // another animation: from the start
    EXPECT_EQ(CGoalieSkateState::Get()->ChooseAnim(m), 604);
    EXPECT_FLOAT_EQ(m.startFrame, 0.0f);
    GiveCarrier(-1);
    anim.Detach();
}

} // namespace
