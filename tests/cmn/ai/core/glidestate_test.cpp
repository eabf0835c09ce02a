/*
 * Drives the glide state through the motion fixture's state machines and checks what it draws on
 * entry, which animation it picks and which state follows. A test places an actor, enters the
 * glide with ChangeState, sets orders or team flags and then ticks the machine. Rate and countdown
 * are read from the shared state object by actor handle. A change of state takes two updates: the
 * first leaves the next state in requested, the second makes it current.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "support/ai_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

class Glide : public AIMotionFixture {};

TEST_F(Glide, EntryDrawsTheCountdownAndARateOfTwentiethsAndAStopTurnLeavesHeadingOnFacing) {
    std::set<int> rates;
    for (int i = 0; i < 60; ++i) {
        CAIStateMachine& m = Machine(4);
        // Heading 1.0 and facing 2.0 differ on purpose, so a glide that wrongly copied one to the
        // other would show.
        Put(4, 0, 0, 1.0f, 2.0f, 0);
        // Going through skating makes every round a new entry to the glide, and one that does not
        // come from a stop-turn.
        m.ChangeState(CSkateState::Get());
        m.ChangeState(CGlideState::Get());
        const float r = CGlideState::Get()->Rate(4);
        // Turns the rate back into its step number: 0.85 gives 5, and the allowed range 0.6 to
        // 1.05 gives 0 to 9. The tolerance covers float rounding.
        const float steps = (r - 0.6f) / 0.05f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << r;
        EXPECT_GE(r, 0.6f - 1e-6f);
        EXPECT_LE(r, 1.05f + 1e-6f);
        rates.insert(static_cast<int>(std::round(steps)));
        const std::int32_t c = CGlideState::Get()->Countdown(4);
        EXPECT_TRUE(c >= 4 && c <= 6) << c;
        EXPECT_FLOAT_EQ(AI_Traj(Actor(4)).Heading().value, 1.0f); // not from a stop-turn
    }
    // Ten steps are possible; asking for four different ones in 60 entries proves variation
    // without fixing the random sequence.
    EXPECT_GT(rates.size(), 3u);
    CAIStateMachine& m = Machine(4);
    m.ChangeState(CStopTurnState::Get());
    m.ChangeState(CGlideState::Get());
    EXPECT_FLOAT_EQ(AI_Traj(Actor(4)).Heading().value, AI_Traj(Actor(4)).Facing().value);
}

TEST_F(Glide, IdleAnimationsByPuckAndTheTeamsFlags) {
    CAIStateMachine& m = Machine(6);
    Put(6, 0, 300, 0, 0); // mid ice, facing along +z away from both nets' reach
    AI_GetControlRecord(6)->flags &= ~AICTL_PUCK_NEAR;
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 380);
    AI_GetControlRecord(6)->flags |= AICTL_PUCK_NEAR;
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 379);
    GiveCarrier(6);
    // The near flag is still set here, so carrying the puck takes precedence over it.
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 378);
    // The countdown run out: a defending team's carrier glides with 576.
    m.ChangeState(CGlideState::Get());
    // Entry draws at most 6, so eight updates are enough to bring the countdown below zero; the
    // assertion below confirms it before the team flags are tried.
    for (int i = 0; i < 8; ++i)
        CGlideState::Get()->Update(m);
    ASSERT_LT(CGlideState::Get()->Countdown(6), 0);
    TeamLineup* lineup = TEAMLINEUP_Get(Actor(6)->team);
    ASSERT_NE(lineup, nullptr);
    lineup->flags = 1;
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 576);
    lineup->flags = 2; // the carrier keeps his own glide
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 378);
    GiveCarrier(-1);
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(m), 640);
    lineup->flags = 0;
    // The referee.
    CAIStateMachine& ref = Machine(40);
    ASSERT_EQ(Actor(40)->kind, 5);
    EXPECT_EQ(CGlideState::Get()->ChooseAnim(ref), 402);
}

TEST_F(Glide, AMovementOrderHandsOverToSkatingAndTheGlideBrakes) {
    CAIStateMachine& m = Machine(7);
    Put(7, 0, 0, 0, 0, 5.0f);
    m.ChangeState(CGlideState::Get());
    Order(7).SetTarget(0, 0, 2000);
    Order(7).speedClass = 2;
    m.Update();
    EXPECT_EQ(m.requested, CSlowSkateState::Get());
    m.Update();
    EXPECT_EQ(m.current, CSlowSkateState::Get()); // slow enough for slow skating

    // The order from above still stands, so the speed alone, 30 instead of 5, now leads to
    // skating.
    Put(7, 0, 0, 0, 0, 30.0f);
    m.ChangeState(CGlideState::Get());
    m.Update();
    m.Update();
    EXPECT_EQ(m.current, CSkateState::Get());

    // Without an order the glide sheds 1.8 a tick.
    Put(7, 0, 0, 0, 0, 10.0f);
    Order(7).speedClass = 0;
    m.ChangeState(CGlideState::Get());
    m.Update();
    m.Move();
    EXPECT_EQ(m.current, CGlideState::Get());
    EXPECT_NEAR(*AI_Traj(Actor(7)).speed, 8.2f, 1e-5f);
}

TEST_F(Glide, TheArrivalLatchChoosesAStopTurnOnlyWhenTheBrakingIsLongEnough) {
    struct Case {
        float speed;
        float targetZ; // ahead (+) or behind (-)
        CAIState* (*want)();
    };
    // The wanted state is a function so that Get() runs at the check; the casts give the four
    // lambdas one common return type. Target z 2000 lies ahead because facing 0 looks along +z.
    const Case cases[] = {
        {30.0f, -2000, [] { return static_cast<CAIState*>(CStopTurnState::Get()); }},
        {30.0f, 2000, [] { return static_cast<CAIState*>(CBackTransitionState::Get()); }},
        {20.0f, -2000, [] { return static_cast<CAIState*>(CBackStartState::Get()); }},
        {20.0f, 2000, [] { return static_cast<CAIState*>(CSlowSkateState::Get()); }},
    };
    for (const Case& c : cases) {
        CAIStateMachine& m = Machine(8);
        Put(8, 0, 0, 0, 0, c.speed);
        m.ChangeState(CGlideState::Get());
        Order(8).SetTarget(0, 0, c.targetZ);
        Order(8).speedClass = 2;
        Order(8).arrivalLatch = 1;
        m.Update();
        m.Update();
        EXPECT_EQ(m.current, c.want()) << c.speed << " " << c.targetZ;
    }
}

} // namespace
