/*
 * Checks the controller that keeps an AI actor's position, velocity, heading and speed in
 * agreement, and the way it drives an attached CTrajectory. The early tests run a controller
 * alone, with no clock or target. The later ones attach a target, which is filled at once, then
 * carry a tick through BeginStep, Step and WriteState until Detach stops the flow. The last test
 * measures what the controller writes to a state visitor.
 */
#include "cmn/ai/core/aitrajectory.h"

#include "lib/platform/core/statevisitor.h"
#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AITrajectory, KinematicEdgeCases) {
    CAITrajectory t(3, nullptr);
    EXPECT_STREQ(t.name, "AI_TRAJ");
    EXPECT_EQ(t.handle, 3);

    // A purely vertical velocity has no horizontal length, so speed and heading stay 0 while the y
    // component itself is kept.
    t.SetVelocity(CFVector3(0, 5, 0));
    EXPECT_EQ(t.speed, 0.0f);
    EXPECT_EQ(t.heading.value, 0.0f);
    t.Step();
    EXPECT_EQ(t.position.x, 0.0f);
    EXPECT_EQ(t.position.z, 0.0f);
    EXPECT_EQ(t.velocity.y, 5.0f);

    t.SetHeadingAndSpeed(3, CAngle(kAnglePi / 2));
    // 3 - 10 would be -7. Speed stops at zero instead, so the velocity cannot flip to the opposite
    // direction.
    t.AddSpeed(-10);
    EXPECT_EQ(t.speed, 0.0f);
    EXPECT_EQ(t.velocity.x, 0.0f);
    EXPECT_EQ(t.velocity.z, 0.0f);

    // The heading of a quarter turn outlives the stop at zero speed, which is why the new speed
    // points along +x again.
    t.SetSpeed(5);
    const CFVector3 before = t.velocity;
    // A limit equal to the current speed changes nothing, hence the exact comparison. A lower
    // limit shortens the velocity along the same heading.
    t.LimitSpeed(5);
    EXPECT_EQ(t.speed, 5.0f);
    EXPECT_EQ(t.velocity.x, before.x);
    t.LimitSpeed(2);
    EXPECT_EQ(t.speed, 2.0f);
    EXPECT_NEAR(t.velocity.x, 2.0f, 1e-5f); // heading +x

    t.SetPosition3(0, 6, 0);
    // Height would become 6 - 20 = -14 and is held at 0, while x still takes its full move.
    t.Translate(CFVector3(1, -20, 2));
    EXPECT_EQ(t.position.y, 0.0f);
    EXPECT_EQ(t.position.x, 1.0f);
}

TEST(AITrajectory, HeadingSpeedAndPositionsStayConsistent) {
    CAITrajectory t(0, nullptr);
    t.SetVelocity(CFVector3(-3, 0, -4));
    EXPECT_FLOAT_EQ(t.speed, 5.0f);
    // The arctangent gives about -2.498 here; a full turn is added, so the stored heading is about
    // 3.785 and not negative.
    EXPECT_NEAR(t.heading.value, MATH_atan2(-3, -4) + 2 * kAnglePi, 1e-5f);
    t.headingRate = CAngle(kAnglePi);
    t.ApplyHeadingRate(); // now along (3, 4)
    EXPECT_NEAR(t.velocity.x, 3.0f, 1e-4f);
    EXPECT_NEAR(t.velocity.z, 4.0f, 1e-4f);
    t.Step();
    EXPECT_NEAR(t.position.x, 3.0f, 1e-4f);
    t.facing = CAngle(kAnglePi / 2);
    // Only the direction changes: speed 5 is kept and the whole of it moves onto +x.
    t.HeadingToFacing();
    EXPECT_NEAR(t.velocity.x, 5.0f, 1e-4f);
    EXPECT_NEAR(t.velocity.z, 0.0f, 1e-4f);
    t.TurnHeading(CAngle(kAnglePi));
    EXPECT_NEAR(t.heading.value, 3 * kAnglePi / 2, 1e-5f);

    t.SetHeight(9);
    t.velocity.y = 2;
    t.SetPosition(100, 200); // height kept, velocities cleared
    EXPECT_EQ(t.position.y, 9.0f);
    EXPECT_EQ(t.previousPosition.x, 100.0f);
    EXPECT_EQ(t.velocity.x, 0.0f);
    EXPECT_EQ(t.velocity.y, 0.0f);
    t.velocity = CFVector3(1, 1, 1);
    t.SetPositionVec(CFVector3(7, 8, 9)); // position only
    EXPECT_EQ(t.previousPosition.x, 100.0f);
    EXPECT_EQ(t.velocity.x, 1.0f);
    t.AddXZ(1, -1);
    EXPECT_EQ(t.position.x, 8.0f);
    EXPECT_EQ(t.position.z, 8.0f);
    // Setting the height also overwrites the previous height and clears the vertical velocity,
    // which was 1 until now.
    t.SetHeight(4);
    EXPECT_EQ(t.previousPosition.y, 4.0f);
    EXPECT_EQ(t.velocity.y, 0.0f);

    t.spareAngle = CAngle(1.0f);
    t.Reset();
    EXPECT_EQ(t.position.x, 0.0f);
    EXPECT_EQ(t.spareAngle.value, 0.0f);
    EXPECT_EQ(t.heading.value, 0.0f);
}

TEST(AITrajectory, TheTargetFollowsTheTrajectory) {
    CTimeSource clock;
    clock.SetTime(AITRAJ_TICK_UNITS * 7);
    CTrajectory target;
    CAITrajectory t(5, &clock);
    t.SetPosition3(10, 0, 20);
    t.facing = CAngle(kAnglePi / 2);
    t.Attach(&target);
    EXPECT_EQ(t.trajectory, &target);
    EXPECT_EQ(target.controller, &t);
    EXPECT_EQ(target.timeStep, float(AITRAJ_TICK_UNITS));
    EXPECT_EQ(target.p.x, 10.0f);
    EXPECT_EQ(target.p.w, 1.0f);
    // A turn about the vertical axis is stored as a quaternion of half the angle, so a facing of
    // pi/2 gives the sine and cosine of pi/4.
    EXPECT_NEAR(target.q.y, MATH_sin(kAnglePi / 4), 1e-6f);
    EXPECT_NEAR(target.q.w, MATH_cos(kAnglePi / 4), 1e-6f);
    EXPECT_EQ(target.h.value, t.facing.value);
    // the matrix turns local forward (+z) to the facing (+x) and holds the position
    EXPECT_NEAR(target.output.m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(target.output.m[2][2], 0.0f, 1e-6f);
    EXPECT_EQ(target.output.m[3][2], 20.0f);
    EXPECT_EQ(target.active, 1);

    // a tick: the previous values, a move, then the target refreshed
    t.SetHeadingAndSpeed(4, CAngle(0.0f));
    // BeginStep must come before Step: it saves z = 20 as the previous position, and the step then
    // adds 4.
    t.BeginStep();
    t.Step();
    EXPECT_EQ(t.previousPosition.z, 20.0f);
    EXPECT_EQ(t.position.z, 24.0f);
    t.WriteState();
    EXPECT_EQ(target.p.z, 24.0f);
    EXPECT_EQ(target.v.z, 4.0f);
    t.Refresh();
    // The clock was set to seven ticks' worth of units, so the stamp counts ticks, not raw time.
    EXPECT_EQ(t.stamp, 7);
    EXPECT_EQ(target.prevP.z, 20.0f);

    t.Detach();
    EXPECT_EQ(t.active & 0xFF, 0);
    t.Step();
    t.WriteState(); // inactive: the target keeps the last state
    EXPECT_EQ(target.p.z, 24.0f);
}

// The scene runs its hook passes over the targets it draws; the AI steps its
// controllers itself, and a pass must not move the actor a second time.
TEST(AITrajectory, TheFrameLoopsHookPassesLeaveTheTrajectoryAlone) {
    CTrajectory target;
    CAITrajectory t(45, nullptr);
    t.SetPosition3(10, 0, 20);
    t.SetHeadingAndSpeed(4, CAngle(0.0f));
    t.Attach(&target);
    // With a velocity of 4 along z, one stray step in a pass would show as z = 24.
    for (int pass = 1; pass <= 3; ++pass)
        TRAJECTORY_RunPass(&target, pass);
    EXPECT_EQ(t.position.z, 20.0f);
    EXPECT_EQ(t.velocity.z, 4.0f);
    EXPECT_EQ(target.p.z, 20.0f);
}

TEST(AITrajectory, MatchSnapshotsSkipTheFields) {
    CAITrajectory t(2, nullptr);
    t.SetPosition3(1, 2, 3);
    CStateVisitor match(4096, 1);
    match.Begin(CStateVisitor::SAVE);
    t.Describe(&match);
    EXPECT_EQ(match.Position(), 0u);
    CStateVisitor declared(4096, 2);
    declared.Begin(CStateVisitor::SAVE);
    t.Describe(&declared);
    // four vectors, two integers, five angles and the speed
    EXPECT_EQ(declared.Position(), 4u * 12u + 2u * 4u + 5u * 4u + 4u);
}

} // namespace
