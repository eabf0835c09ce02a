#include "cmn/ai/core/nettrajectory.h"

#include "lib/platform/math/angle.h"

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
