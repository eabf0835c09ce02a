/*
 * Drives the stop, backward skating and turning states of the AI's motion state machine. Tests put
 * an actor down with a heading, facing and speed, fill in his order, enter a state with
 * ChangeState and look at the animation number, playback rate or next state it picks. The states
 * are shared objects that keep values such as the rate by actor handle. Move changes speed and
 * direction, while Update decides when to leave.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "support/ai_motion.h"

#include <gtest/gtest.h>

namespace {

class BackStates : public AIMotionFixture {};

TEST_F(BackStates, AStopEnteredAtSpeedPlaysAtARateCappedBelowTen) {
    struct Case {
        float speed;
        int speedClass;
        float ticks, rate;
    };
    const Case cases[] = {{5.0f, 2, 0.0f, 9.9f},
                          {4.9f, 2, -1.0f, 1.0f},
                          {11.12f, 2, 2.0f, 7.5f},
                          {7.0f, 3, 0.0f, 9.9f},
                          {5.5f, 2, 0.1634f, 9.9f}};
    // Ticks are the speed above the class's threshold, 5 for class 2 and 7 for class 3, divided by
    // 3.06, and the rate fits 15 frames into them. From 11.12 that is 6.12 / 3.06 = 2 ticks and a
    // rate of 7.5; 5.5 would need about 92 and is capped. Below the threshold the ticks are -1 and
    // the rate is 1.
    for (const Case& c : cases) {
        Put(3, 0, 0, 0, 0, c.speed);
        Order(3).speedClass = c.speedClass;
        CAIStateMachine& m = Machine(3);
        EXPECT_NEAR(CStopState::GetStopTicks(m), c.ticks, 1e-3f) << c.speed;
        m.ChangeState(CStopState::Get());
        EXPECT_NEAR(CStopState::Get()->Rate(3), c.rate, 1e-4f) << c.speed;
        EXPECT_FLOAT_EQ(m.endFrame, 15.0f);
        m.Move(); // sheds 3.06 a tick, never below 0
        EXPECT_NEAR(*AI_Traj(Actor(3)).speed, c.speed > 3.06f ? c.speed - 3.06f : 0, 1e-4f);
    }
    // A long stop needs more than 0.35 of the animation's 15 frames.
    Put(3, 0, 0, 0, 0, 5.0f + 3.06f * 5.4f);
    // The limit is 0.35 * 15 = 5.25 ticks, so 5.4 is long and 5.2 is not.
    EXPECT_TRUE(CStopState::IsLongStop(Machine(3)));
    Put(3, 0, 0, 0, 0, 5.0f + 3.06f * 5.2f);
    EXPECT_FALSE(CStopState::IsLongStop(Machine(3)));
}

TEST_F(BackStates, AStoppedSkaterGlidesOrSkatesOnByHisOrder) {
    CAIStateMachine& m = Machine(4);
    Put(4, 0, 0, 0, 0, 4.0f);
    Order(4).SetTarget(0, 0, 2000);
    Order(4).speedClass = 2;
    Order(4).facingMode = 1;
    m.ChangeState(CStopState::Get());
    // Update runs twice because a state may just note its successor in requested; by the end of
    // the second call the machine has entered it.
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CSlowSkateState::Get());
    Order(4).speedClass = 0;
    m.ChangeState(CStopState::Get());
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CGlideState::Get());
    // Still too fast: the stop goes on.
    Put(4, 0, 0, 0, 0, 6.0f);
    m.ChangeState(CStopState::Get());
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CStopState::Get());
}

TEST_F(BackStates, ARefereeSkatingBackwardStopsOnArrivalBeforeAnyLatchTest) {
    ASSERT_EQ(Actor(40)->kind, 5);
    CAIStateMachine& m = Machine(40);
    Put(40, 0, 0, 0, 0, 8.0f);
    Order(40).SetTarget(0, 0, 0); // he is there
    Order(40).arrivalLatch = 1;
    m.ChangeState(CSkateBackwardState::Get());
    // Kind 5 has its own animation for skating backward, 405, where a player gets 38.
    EXPECT_EQ(CSkateBackwardState::Get()->ChooseAnim(m), 405);
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CStopState::Get());
    EXPECT_EQ(CStopState::Get()->ChooseAnim(m), 410);
}

TEST_F(BackStates, SkatingBackwardTheBackPointsAlongTheDesiredHeading) {
    CAIStateMachine& m = Machine(5);
    Put(5, 0, 0, kAnglePi, 0, 12.0f); // moving along -z facing +z
    Order(5).SetTarget(0, 0, -3000);
    Order(5).speedClass = 2;
    Order(5).topSpeed = 20;
    Order(5).acceleration = 1;
    m.ChangeState(CSkateBackwardState::Get());
    EXPECT_EQ(CSkateBackwardState::Get()->ChooseAnim(m), 38);
    // The wanted change is 0.5, about 29 degrees, but one Move turns the heading by 2 degrees and
    // adds 1.3 to the speed. Facing is kept at heading plus pi, so pi - step becomes -step,
    // wrapped.
    m.desiredHeading = CAngle(kAnglePi - 0.5f);
    m.Move();
    AITrajView tr = AI_Traj(Actor(5));
    const float step = 2.0f * kAnglePi / 180;
    EXPECT_NEAR(*tr.speed, 13.3f, 1e-4f);
    EXPECT_NEAR(tr.Heading().value, kAnglePi - step, 1e-5f);
    EXPECT_NEAR(tr.Facing().value, CAngle(-step).value, 1e-5f);
}

TEST_F(BackStates, TheTurnToForwardChoosesItsSideThenSpreadsTheTurn) {
    CAIStateMachine& m = Machine(6);
    Put(6, 0, 0, 0, kAnglePi, 10.0f);
    m.desiredHeading = CAngle(kAnglePi);              // d exactly pi
    SKATER_Get(6)->hand = 1;                          // stick side 0
    EXPECT_EQ(CTurnState::Get()->ChooseAnim(m), 391); // side bit 1 while undecided
    // At exactly pi neither way round is shorter. SetupTurn fixes the side, so it has to run
    // before ChooseAnim can give the final animation.
    CTurnState::Get()->SetupTurn(m);
    EXPECT_FLOAT_EQ(CTurnState::Get()->Direction(6), -1.0f);
    EXPECT_EQ(CTurnState::Get()->ChooseAnim(m), 392); // decided: side bit 0
    // ShouldTurn: a locomotion state, no latch and a turn of 45 degrees or more.
    m.ChangeState(CSkateBackwardState::Get());
    m.turnAngle = CAngle(kAnglePi / 4);
    EXPECT_TRUE(CTurnState::ShouldTurn(m));
    m.turnAngle = CAngle(kAnglePi / 4 - 0.01f);
    EXPECT_FALSE(CTurnState::ShouldTurn(m));
    // A half turn passes the angle test, so the refusal comes from the latch alone.
    m.turnAngle = CAngle(kAnglePi);
    Order(6).arrivalLatch = 1;
    EXPECT_FALSE(CTurnState::ShouldTurn(m));
}

TEST_F(BackStates, TheTurnAroundChoosesBySideAndHandsOverAtItsEnd) {
    CAIStateMachine& m = Machine(7);
    SKATER_Get(7)->hand = 1;
    Put(7, 0, 0, 0, 0, 10.0f);
    m.desiredHeading = CAngle(1.0f);
    EXPECT_EQ(CTurnAroundState::Get()->ChooseAnim(m), 459);
    m.desiredHeading = CAngle(-1.0f);
    EXPECT_EQ(CTurnAroundState::Get()->ChooseAnim(m), 458);
    Order(7).SetTarget(0, 0, 2000);
    Order(7).speedClass = 2;
    m.ChangeState(CTurnAroundState::Get());
    EXPECT_FLOAT_EQ(m.facingAtExit.value, m.desiredHeading.value);
    m.Update(); // nothing plays: its end is reached
    m.Update();
    EXPECT_EQ(m.current, CSkateState::Get());
}

} // namespace
