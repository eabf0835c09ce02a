#include "cmn/ai/core/nettrajectory.h"

#include "lib/anim/trajectory.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

namespace {

TEST(NetTrajectory, PlacedOnTheGoalLines) {
    CNetTrajectory first(44, nullptr), second(45, nullptr);
    EXPECT_STREQ(first.name, "NETTRAJ");
    first.ResetToGoalLine(false);
    second.ResetToGoalLine(true);
    EXPECT_EQ(first.position.z, -4166.0f);
    EXPECT_EQ(first.facing.value, 0.0f);
    EXPECT_EQ(second.position.z, 4166.0f);
    EXPECT_NEAR(second.facing.value, kAnglePi, 1e-6f);
    EXPECT_EQ(second.speed, 0.0f);
}

TEST(NetTrajectory, KnockedOffNetsSlideAwayFromCentreIce) {
    CNetTrajectory slow(44, nullptr);
    slow.ResetToGoalLine(false);
    slow.SetSpeed(0.2f);
    slow.Update();
    EXPECT_NEAR(slow.position.z, -4166.075f, 1e-3f);
    EXPECT_EQ(slow.speed, 0.0f);
    slow.Update(); // at rest: nothing moves
    EXPECT_NEAR(slow.position.z, -4166.075f, 1e-3f);

    CNetTrajectory net(45, nullptr);
    net.ResetToGoalLine(true);
    net.SetSpeed(10);
    int ticks = 0;
    while (net.speed > 0 && ticks < 100) {
        net.Update();
        ++ticks;
    }
    EXPECT_EQ(ticks, 40);
    EXPECT_NEAR(net.position.z - 4166.0f, 200.0f, 0.01f);
    EXPECT_NEAR(CAngle::Magnitude(CAngle(net.facing.value - kAnglePi)), 80 * kAngleDegree, 1e-4f);
}

// Where a net with facing f at `at` is drawn: its model's origin 8 behind.
CFVector3 DrawnAt(const CFVector3& at, float f) {
    return {at.x - 8 * MATH_sin(f), at.y, at.z - 8 * MATH_cos(f)};
}

// Drawn between ticks: a net at rest where it stands; a sliding one back
// toward the tick before, turned in between, or ahead sliding and turning
// on, at most four ticks. Only the target's matrix moves.
TEST(NetTrajectory, DrawnBetweenTicks) {
    CNetTrajectory net(45, nullptr);
    CTrajectory target;
    net.Attach(&target);
    net.ResetToGoalLine(true);
    const CFVector3 rest = DrawnAt(net.position, kAnglePi);
    for (float ticks : {-1.0f, -0.5f, 2.0f}) {
        net.Interpolate(ticks);
        EXPECT_NEAR(target.output.m[3][2], rest.z, 1e-3f) << ticks;
    }

    net.SetSpeed(10);
    net.BeginStep(); // the tick: the last pose kept, then the slide
    net.Update();
    const CFVector3 before = net.previousPosition, now = net.position;
    ASSERT_NEAR(now.z - before.z, 9.875f, 1e-3f);
    const float turn = 2 * kAngleDegree;
    const struct {
        float ticks;
        float z, facing;
    } cases[] = {
        {0, now.z, kAnglePi + turn},
        {-1, before.z, kAnglePi},
        {-0.5f, (before.z + now.z) / 2, kAnglePi + turn / 2},
        {-4, before.z, kAnglePi},
        {2, now.z + 2 * (9.75f - 0.25f), kAnglePi + 3 * turn},
        {9, now.z + 4 * (9.75f - 0.5f), kAnglePi + 5 * turn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        net.Interpolate(c.ticks);
        const CFVector3 want = DrawnAt({0, 0, c.z}, c.facing);
        EXPECT_NEAR(target.output.m[3][0], want.x, 1e-3f);
        EXPECT_NEAR(target.output.m[3][2], want.z, 1e-3f);
        EXPECT_NEAR(target.output.m[2][0], MATH_sin(c.facing), 1e-5f);
    }
    EXPECT_EQ(net.position.z, now.z);
    EXPECT_EQ(net.speed, 9.75f);

    // The first net slides on toward -z.
    CNetTrajectory first(44, nullptr);
    CTrajectory firstTarget;
    first.Attach(&firstTarget);
    first.ResetToGoalLine(false);
    first.SetSpeed(10);
    first.BeginStep();
    first.Update();
    first.Interpolate(1);
    EXPECT_LT(firstTarget.output.m[3][2], DrawnAt(first.position, first.facing.value).z);
}

TEST(NetOutline, StickToPuckCrossingsAndTheGoalMouth) {
    CNetTrajectory net(44, nullptr);
    net.ResetToGoalLine(false); // mouth toward +z
    NetOutline o;
    o.Build(net);
    const float mouthZ = -4166.0f - 8 - 6;
    // The mouth is the last edge, from x 150 to x -149 along z about -4180.
    EXPECT_NEAR(o.points[15].x, 150.0f, 1e-3f);
    EXPECT_NEAR(o.points[15].z, mouthZ, 0.2f);
    EXPECT_GT(o.mouthNormal.z, 0.99f);

    // Through the back of the net: blocked.
    const CFVector3 behind(0, 6, -4400), inside(0, 6, -4250), front(0, 6, -4100);
    EXPECT_EQ(o.CrossOutline(behind, inside, true), 7);
    // Through the mouth only: blocked only with the mouth closed.
    EXPECT_EQ(o.CrossOutline(front, inside, true), -1);
    EXPECT_EQ(o.CrossOutline(front, inside, false), 15);

    // A goal: into the mouth between the posts, low enough.
    EXPECT_TRUE(o.PuckCrossedGoalLine(front, inside));
    EXPECT_FALSE(o.PuckCrossedGoalLine(inside, front)); // outward
    EXPECT_FALSE(o.PuckCrossedGoalLine(CFVector3(0, 250, -4100), CFVector3(0, 250, -4250)));
    EXPECT_FALSE(o.PuckCrossedGoalLine(CFVector3(300, 6, -4100), CFVector3(300, 6, -4250)));
    EXPECT_FALSE(o.PuckCrossedGoalLine(front, front));

    EXPECT_TRUE(AIUTIL_SegmentsCross(CFVector3(0, 0, 0), CFVector3(2, 0, 0), CFVector3(1, 0, -1),
                                     CFVector3(1, 0, 0))); // touching counts
}

} // namespace
