#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/rink.h"
#include "support/ai_motion.h"
#include "support/anim_request_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class Skate : public AIMotionFixture {
protected:
    // Skater h skating at speed with an order 2000 ahead.
    CAIStateMachine& Skating(int h, float speed, int speedClass = 2) {
        Put(h, 0, 0, 0, 0, speed);
        Order(h).SetTarget(0, 0, 2000);
        Order(h).speedClass = speedClass;
        Order(h).topSpeed = 40.0f;
        Order(h).acceleration = 1.0f;
        CAIStateMachine& m = Machine(h);
        m.ChangeState(CSkateState::Get());
        return m;
    }
};

TEST_F(Skate, TurnModesThreeAndFourPlayTheReversalStridesWithALongBlend) {
    CAIStateMachine& m = Skating(4, 20);
    AI_GetControlRecord(4)->flags &= ~AICTL_PUCK_NEAR;
    LOCO_SetTurnMode(4, 3);
    EXPECT_EQ(CSkateState::Get()->ChooseAnim(m), 450);
    EXPECT_FLOAT_EQ(m.nextBlend, 9.0f);
    EXPECT_EQ(LOCO_GetTurnMode(4), 0);
    LOCO_SetTurnMode(4, 4);
    EXPECT_EQ(CSkateState::Get()->ChooseAnim(m), 449);
    // Otherwise the stride by puck and sprint, started at once without a stride playing.
    EXPECT_EQ(CSkateState::Get()->ChooseAnim(m), 35);
    Order(4).speedClass = 3;
    EXPECT_EQ(CSkateState::Get()->ChooseAnim(m), 39);
    EXPECT_EQ(CSkateState::Get()->ChooseAnim(Machine(40)), 406); // the referee
}

TEST_F(Skate, AccelerationToTheTopSpeedAndAHeadingLimitedToThreeDegrees) {
    CAIStateMachine& m = Skating(5, 20);
    Order(5).SetTarget(2000, 0, 0); // due +x
    m.Update();
    m.Move();
    AITrajView tr = AI_Traj(Actor(5));
    EXPECT_NEAR(*tr.speed, 21.3f, 1e-4f);
    EXPECT_NEAR(tr.Heading().value, 3.0f * kAnglePi / 180, 1e-5f);
    *tr.speed = 39.9f;
    m.Move();
    EXPECT_FLOAT_EQ(*tr.speed, 40.0f);
}

TEST_F(Skate, AComputerSkaterGlidesOnArrivalAPersonsBrakesAtSpeed) {
    struct Case {
        int controller;
        float speed;
        CAIState* (*want)();
    };
    const Case cases[] = {
        {-1, 30, [] { return static_cast<CAIState*>(CGlideState::Get()); }},
        {0, 30, [] { return static_cast<CAIState*>(CBrakeState::Get()); }},
        {0, 9.5f, [] { return static_cast<CAIState*>(CGlideState::Get()); }},
    };
    for (const Case& c : cases) {
        Actor(6)->controller = c.controller;
        CAIStateMachine& m = Skating(6, c.speed);
        m.previous = CSharpTurnState::Get(); // ready at once
        Order(6).speedClass = 0;             // no order left: as on arrival
        m.Update();
        m.Update();
        EXPECT_EQ(m.current, c.want()) << c.controller << " " << c.speed;
    }
    Actor(6)->controller = -1;
}

TEST_F(Skate, FromGlidingFiveFastTicksComeBeforeAStop) {
    Actor(7)->controller = 0;
    CAIStateMachine& m = Skating(7, 35); // entered from the glide
    for (int i = 0; i < 4; ++i)
        m.Update();
    EXPECT_EQ(CSkateState::Get()->FastTicks(7), 4);
    Order(7).speedClass = 0;
    m.Update(); // the fifth fast tick: ready, a stop is asked
    m.Update();
    EXPECT_EQ(m.current, CBrakeState::Get());
    // Asked to stop before: not ready, so the glide takes him.
    CAIStateMachine& n = Skating(7, 35);
    n.previous = CGlideState::Get();
    Order(7).speedClass = 0;
    n.Update();
    n.Update();
    EXPECT_EQ(n.current, CGlideState::Get());
    Actor(7)->controller = -1;
}

TEST_F(Skate, APivotTurnIsAllowedInTheRinksCornersAndNearTheBoards) {
    const RinkDimensions& r = AIARENA_Get();
    const float cx = r.halfwidth - 960.0f, cz = r.halflength - 960.0f;
    struct Case {
        float x, z;
        bool can;
    };
    // Clear of the boards' margins, but inside the rounded corners' squares.
    const Case cases[] = {
        {cx + 100, cz + 600, true},
        {-cx - 100, cz + 600, true},
        {cx + 100, -cz - 600, true},
        {-cx - 100, -cz - 600, true},
        {0, 0, false},
        {0, cz + 600, false},
    };
    for (const Case& c : cases) {
        CAIStateMachine& m = Machine(9);
        Put(9, c.x, c.z, 0, 0, 20);
        EXPECT_EQ(CSharpTurnState::CanTurn(m), c.can) << c.x << " " << c.z;
    }
    ASSERT_EQ(Actor(40)->kind, 5); // only skaters
    Put(40, cx + 100, cz + 600);
    EXPECT_FALSE(CSharpTurnState::CanTurn(Machine(40)));
}

TEST_F(Skate, SlowSkatingCarriesATurnsSpeedOrTakesItsAnimationsOwn) {
    using Previous = CAIState* (*)();
    const Previous sharp = [] { return static_cast<CAIState*>(CSharpTurnState::Get()); };
    const Previous glide = [] { return static_cast<CAIState*>(CGlideState::Get()); };
    struct Case {
        std::int32_t id;
        int speedClass;
        Previous previous;
        float frame, speed, want;
    };
    // 374 and 447 drive 20 a tick, 0.9 of it in class 1; 374's early exit row
    // is frame 6, the straight 447's rows frames 9 and 16.
    const Case cases[] = {
        {374, 3, sharp, 10, 20, 21.2f},       // carried out of a turn, sprinting
        {374, 1, sharp, 10, 20, 18.0f},       // carried, the class-1 drive factor
        {374, 2, glide, 3, 8, 20.0f},         // early in the animation: its own drive
        {374, 2, glide, 10, 8, 8.0f + 1.3f},  // past it: accelerating
        {374, 2, sharp, 10, 4, 4.0f + 0.52f}, // too slow to carry: the turn's damped increment
        {447, 2, glide, 3, 8, 20.0f},         // straight, before its rows: its own drive
        {447, 2, glide, 20, 8, 8.0f + 1.3f},  // straight, after them: accelerating
        {447, 1, glide, 3, 8, 18.0f},         // straight, class 1: the drive factor
    };
    RecordingAnimRequest anim;
    anim.Attach(Actor(9));
    for (const Case& c : cases) {
        CAIStateMachine& m = Skating(9, c.speed, c.speedClass);
        m.ChangeState(CSlowSkateState::Get());
        anim.SetCurrent(c.id, c.frame, 30, false, 20.0f);
        m.previous = c.previous();
        *AI_Traj(Actor(9)).heading = 0.2f; // off the stored heading
        CSlowSkateState::Get()->Move(m);
        AITrajView tr = AI_Traj(Actor(9));
        EXPECT_NEAR(*tr.speed, c.want, 1e-4f) << c.id << " " << c.speedClass << " " << c.frame;
        if (c.id == 374 && c.previous == sharp && c.speed > 5) {
            EXPECT_FLOAT_EQ(tr.Heading().value, CSlowSkateState::Get()->StoredHeading(9).value);
        }
    }
    anim.Detach();
}

TEST_F(Skate, ATurnAboveSeventyDegreesAtSpeedTurnsSharplyAtOnce) {
    CAIStateMachine& m = Skating(8, 30);
    Order(8).SetTarget(2000, 0, 0);
    m.Update();
    EXPECT_EQ(m.current, CSharpTurnState::Get());
    EXPECT_EQ(LOCO_GetTurnMode(8), -1); // the turn's entry: the positive way
    LOCO_SetTurnMode(8, 0);
}

TEST_F(Skate, ASlowerTopSpeedSlowsTheSkaterUntilItIsNear) {
    CAIStateMachine& m = Skating(9, 38);
    Order(9).topSpeed = 30.0f; // dropped by 10
    m.Update();
    EXPECT_TRUE(CSkateState::Get()->IsSlowing(9));
    m.Move();
    EXPECT_NEAR(*AI_Traj(Actor(9)).speed, 38 * 0.99f, 1e-4f);
    *AI_Traj(Actor(9)).speed = 32.5f;
    m.Update();
    EXPECT_FALSE(CSkateState::Get()->IsSlowing(9));
}

TEST_F(Skate, StopsBySideAndSpeedAndTheirBraking) {
    CAIStateMachine& m = Skating(10, 30);
    AI_GetControlRecord(10)->flags &= ~AICTL_PUCK_NEAR;
    SKATER_Get(10)->hand = 1; // stick side 0: the angle's side alone
    PutPuck(0, 2000);         // ahead: facing the target
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 641);
    Put(10, 0, 0, 0, 0, 50);
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 642);
    PutPuck(10, -2000); // behind: a stop-turn
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 395);
    PutPuck(2000, 0); // beside, at mid speed
    Put(10, 0, 0, 0, 0, 30);
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 398);
    PutPuck(-2000, 0); // the other side
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 400);
    Put(10, 0, 0, 0, 0, 50);
    EXPECT_EQ(CBrakeState::Get()->ChooseAnim(m), 603);
    EXPECT_FLOAT_EQ(m.endFrame, -1.0f);
    // Without a stop playing the other stops' factor applies.
    EXPECT_NEAR(CBrakeState::Get()->GetBrakeDecel(Actor(10), 0), -1.8f * 0.83f, 1e-5f);
}

} // namespace

namespace {

class Reach : public AIMotionFixture {};

// Orders a computer skater at rest to a point and runs his machine, the
// order re-issued each tick as the dispatch does; the states he passes
// through are recorded.
int RunTo(CAIStateMachine& m, CTactician& order, float x, float z, std::vector<CAIState*>* trace) {
    for (int tick = 1; tick <= 600; ++tick) {
        order.SetTarget(x, 0, z);
        if (order.HasArrived())
            return tick;
        m.Update();
        m.Move();
        if (trace->empty() || trace->back() != m.current)
            trace->push_back(m.current);
    }
    return -1;
}

TEST_F(Reach, AComputerSkaterReachesPointsAheadBesideAndBehind) {
    struct Case {
        float x, z;
    };
    const Case cases[] = {{0, 2000}, {2000, 0}, {0, -2000}};
    for (const Case& c : cases) {
        Put(12, 0, 0, 0, 0, 0);
        Actor(12)->controller = -1;
        CTactician& order = Order(12);
        order.speedClass = 2;
        order.topSpeed = 35;
        order.acceleration = 1;
        order.arriveMode = 1;
        CAIStateMachine& m = Machine(12);
        m.ChangeState(CGlideState::Get());
        std::vector<CAIState*> trace;
        const int ticks = RunTo(m, order, c.x, c.z, &trace);
        EXPECT_GT(ticks, 0) << c.x << " " << c.z;
        EXPECT_LT(ticks, 300) << c.x << " " << c.z;
        EXPECT_GE(trace.size(), 2u); // the glide handed over to skating
        EXPECT_EQ(trace.front(), CGlideState::Get());
        const bool skated =
            std::find(trace.begin(), trace.end(), CSkateState::Get()) != trace.end() ||
            std::find(trace.begin(), trace.end(), CSlowSkateState::Get()) != trace.end();
        EXPECT_TRUE(skated) << c.x << " " << c.z;
        // Arrived at speed, the computer's skater glides on and never brakes.
        for (int i = 0; i < 3; ++i) {
            m.Update();
            m.Move();
        }
        EXPECT_NE(m.current, CBrakeState::Get()) << c.x << " " << c.z;
    }
}

} // namespace
