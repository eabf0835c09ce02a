/*
 * Tests the movement order each actor carries: when it counts as arrived, and how it works out
 * distance, top speed, acceleration and steering. The tests write the order's fields and the
 * shared tuning values, call one method and compare the field it leaves behind. Results are stored
 * and not refreshed by themselves, so a changed input shows only after the matching call.
 */
#include "cmn/ai/core/tactician.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/matchstate.h"
#include "support/ai_motion.h"

#include <gtest/gtest.h>

namespace {

class Tactician : public AIMotionFixture {};

TEST_F(Tactician, ArrivalCountsTheRadiusOfTheModeAndTheToleranceExceptInModeTwo) {
    struct Case {
        // The limits are exclusive: mode 0 arrives at 243.9 but not at 244. Mode 2 has a limit of
        // 0 and includes it, otherwise standing exactly on the target would not count.
        int mode;
        float distance;
        bool arrived;
    } const cases[] = {
        {0, 243.9f, true}, {0, 244.0f, false}, {2, 0.0f, true},   {2, 0.001f, false},
        {1, 483.9f, true}, {1, 484.0f, false}, {3, 147.9f, true}, {4, 75.9f, true},
        {4, 76.0f, false}, {0, 0.0f, true},    {2, -5.0f, true},  {3, 148.0f, false},
    };
    CTactician& t = Order(3);
    for (const Case& c : cases) {
        t.arriveMode = c.mode;
        t.targetDistance = c.distance;
        EXPECT_EQ(t.HasArrived(), c.arrived) << c.mode << " " << c.distance;
    }
}

TEST_F(Tactician, SetTargetMeasuresTheIcePlaneDistanceOnceAndNotesAPlayedAnimation) {
    Put(3, 100, 200);
    CTactician& t = Order(3);
    t.SetTarget(400, 50, 600);
    // 300 in x and 400 in z give 500; with the height of 50 counted it would be about 502.5.
    EXPECT_FLOAT_EQ(t.targetDistance, 500.0f);
    EXPECT_EQ(t.target[1], 50.0f);
    EXPECT_EQ(t.freeToMove, 1);
    Put(3, 400, 600); // the distance is not measured again as he moves
    EXPECT_FLOAT_EQ(t.targetDistance, 500.0f);
    Machine(3).ChangeToDefaultState();
    t.SetTarget(400, 0, 600);
    // He already stands on the new target, so the distance is 0 whatever his state.
    EXPECT_EQ(t.targetDistance, 0.0f);
    EXPECT_EQ(t.freeToMove, 0);
}

TEST_F(Tactician, TopSpeedTakesRatingTeamAndSprintButASprintBelowOneNeverLowersIt) {
    AITuning& tune = AI_GetTuning();
    tune.baseTopSpeed = 40;
    tune.topSpeedRange = 20;
    tune.gameSpeed = 0.5f;
    tune.teamSpeed[0] = 1.0f;
    tune.teamburst[0] = tune.teamburst[1] = 1.0f;
    // Half the rating adds half the range: (40 + 20 * 0.5) * game speed 0.5 = 25.
    SKATER_Get(3)->current[0] = 50;
    CTactician& t = Order(3);
    t.speedClass = 2;
    t.UpdateTopSpeed();
    EXPECT_FLOAT_EQ(t.topSpeed, 25.0f);
    t.speedClass = 3;
    tune.burst = 1.2f;
    t.UpdateTopSpeed();
    EXPECT_FLOAT_EQ(t.topSpeed, 30.0f);
    // Applied as it stands, this factor would give 20; the result stays at the unsprinted 25.
    tune.burst = 0.8f;
    t.UpdateTopSpeed();
    EXPECT_FLOAT_EQ(t.topSpeed, 25.0f);
    // A goalie does not sprint; the referee skates at three times the base.
    tune.burst = 1.2f;
    SKATER_Get(18)->current[0] = 50;
    Order(18).speedClass = 3;
    Order(18).UpdateTopSpeed();
    EXPECT_FLOAT_EQ(Order(18).topSpeed, 25.0f);
    // 3 * 40 = 120: the game speed of 0.5 does not apply to him, or this would be 60.
    Order(40).UpdateTopSpeed();
    EXPECT_FLOAT_EQ(Order(40).topSpeed, 120.0f);
}

TEST_F(Tactician, AccelerationFollowsTheCurveFromStandingToFullSpeed) {
    // The factor is largest at a standstill and falls to about a tenth of that at full speed.
    EXPECT_FLOAT_EQ(CTactician::AccelerationCurve(0), 1.4202797f);
    EXPECT_NEAR(CTactician::AccelerationCurve(1), 0.1475519f, 1e-5f);
    AITuning& tune = AI_GetTuning();
    tune.baseAcceleration = 0.4f;
    tune.accelerationRange = 0.4f;
    tune.baseTopSpeed = 40;
    tune.topSpeedRange = 20;
    CTactician& t = Order(3);
    t.speedClass = 2;
    Put(3, 0, 0, 0, 0, 0);
    t.UpdateAcceleration();
    EXPECT_FLOAT_EQ(t.acceleration, 0.4f * 1.4202797f);
    // The maximum is 40 + 20 = 60, so 95 would be a ratio above 1 and is held at 1.
    Put(3, 0, 0, 0, 0, 95); // above the maximum top speed: the curve at 1
    t.UpdateAcceleration();
    EXPECT_NEAR(t.acceleration, 0.4f * 0.1475519f, 1e-5f);
    // Speed class 1 halves the base, from 0.4 to 0.2.
    t.speedClass = 1;
    t.UpdateAcceleration();
    EXPECT_NEAR(t.acceleration, 0.2f * 0.1475519f, 1e-5f);
    // The rating adds its share of the range.
    SKATER_Get(3)->current[1] = 50;
    // Back to a standstill, so only the rating differs from the first case: 0.4 + 0.4 * 0.5 = 0.6.
    Put(3, 0, 0, 0, 0, 0);
    t.speedClass = 2;
    t.UpdateAcceleration();
    EXPECT_FLOAT_EQ(t.acceleration, 0.6f * 1.4202797f);
}

TEST_F(Tactician, RefereeAccelerationScalesBySpeedClassAndAGoalieKeepsTheBase) {
    AI_GetTuning().baseAcceleration = 0.5f;
    // Indexed by speed class; classes 0 and 1 share the plain base.
    const float factors[4] = {1, 1, 2, 3};
    for (int c = 0; c < 4; ++c) {
        Order(40).speedClass = c;
        Order(40).UpdateAcceleration();
        EXPECT_FLOAT_EQ(Order(40).acceleration, 0.5f * factors[c]) << c;
    }
    // At speed 30 the curve would change the value, so an exact 0.5 shows that it is not used for
    // a goalie.
    Put(18, 0, 0, 0, 0, 30);
    Order(18).UpdateAcceleration();
    EXPECT_FLOAT_EQ(Order(18).acceleration, 0.5f);
}

TEST_F(Tactician, SteeringTurnsHeadingAndFacingOnlyOutsideThirtyDegrees) {
    Put(3, 0, 0, 0, 0, 10);
    CTactician& t = Order(3);
    t.SetTarget(100, 0, 1000); // about 5.7 degrees to the right
    // False means that nothing was turned, yet the desired heading is still updated for the
    // machine to use.
    EXPECT_FALSE(CTactician::SteerToTarget(Actor(3)));
    EXPECT_EQ(*AI_Traj(Actor(3)).heading, 0.0f);
    EXPECT_GT(Machine(3).desiredHeading.value, 0.0f);
    t.SetTarget(-1000, 0, 0); // 90 degrees to the left
    EXPECT_TRUE(CTactician::SteerToTarget(Actor(3)));
    // One call turns by 4.5 degrees at most here, and going left from 0 wraps to 355.5 degrees
    // instead of a negative angle.
    const float step = 4.5f * kAngleDegree;
    EXPECT_NEAR(*AI_Traj(Actor(3)).heading, kAngleTwoPi - step, 1e-5f);
    EXPECT_NEAR(*AI_Traj(Actor(3)).facing, kAngleTwoPi - step, 1e-5f);
}

TEST_F(Tactician, ResetGivesEveryOrderItsDefaultsAndKeepsTheOwner) {
    CTactician& t = Order(7);
    // The fields are moved off their defaults first, so the checks below cannot pass by chance.
    t.SetTarget(10, 0, 10);
    t.arriveMode = 4;
    t.speedClass = 3;
    t.targetActor = Actor(1);
    t.arrivalLatch = 1;
    t.facingMode = 2;
    AI_ResetTacticians();
    EXPECT_EQ(t.arriveMode, 1);
    EXPECT_EQ(t.speedClass, 2);
    EXPECT_EQ(t.targetActor, nullptr);
    EXPECT_EQ(t.target[0], 0.0f);
    EXPECT_EQ(t.targetDistance, 0.0f);
    EXPECT_EQ(t.arrivalLatch, 0);
    EXPECT_EQ(t.facingMode, 0);
    EXPECT_EQ(t.owner, Actor(7));
    EXPECT_EQ(Actor(7)->tactician, &t);
    // This order has no owner, so the reset has to cope with a null one.
    EXPECT_EQ(Order(41).owner, nullptr);
}

} // namespace
