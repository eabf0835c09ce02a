/*
 * Checks the aim and motion angles that AI_UpdatePredictions derives from trajectories, a
 * tactician's target, player status and puck ownership, and the ticks and angle that
 * PUCKPATH_PredictMeeting gives for two players. The tests write these inputs straight into the
 * world's records, run the call and read the result back. An edit shows up at the next update, so
 * each change is followed by one before its checks.
 */
#include "cmn/ai/core/prediction.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/puckpath.h"
#include "cmn/ai/core/tactician.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

class Prediction : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        // Handles 2, 5 and 46 take traj 0, 1 and 2: for the first two, the comparison h == 5 is
        // itself the index.
        for (int h : {2, 5, 46})
            AIOBJ_Get(h)->trajectory = &traj[h == 46 ? 2 : h == 5];
    }
    // The trajectories are members of the fixture, so the objects must let go of them before it is
    // destroyed.
    void TearDown() override {
        for (int h : {2, 5, 46})
            AIOBJ_Get(h)->trajectory = nullptr;
    }
    FakeAIWorld world;
    CAITrajectory traj[3] = {CAITrajectory(2, nullptr), CAITrajectory(5, nullptr),
                             CAITrajectory(46, nullptr)};
};

TEST_F(Prediction, ModesAimAtTheTargetFollowTheCarrierOrClear) {
    CAITrajectory& t = traj[0];
    t.position = CFVector3(100, 0, 100);
    t.facing = CAngle(1.0f);
    t.heading = CAngle(2.0f);
    t.speed = 5.0f;
    CTactician* order = AIOBJ_Get(2)->tactician;
    ASSERT_NE(order, nullptr);
    // 480 along x and 0 along z must give pi/2, so angles run from +z towards +x.
    order->target[0] = 100 + 480;
    order->target[2] = 100;
    SKATER_Get(2)->status = 2;
    AI_UpdatePredictions();
    const CAIPrediction* p = AI_GetPrediction(2);
    EXPECT_EQ(p->valid, 1);
    EXPECT_NEAR(p->targetDirection.value, kAnglePi / 2, 1e-5f);
    EXPECT_EQ(p->aim.value, p->targetDirection.value);
    EXPECT_EQ(p->motionDirection.value, 2.0f);

    // A target within 48 either way: the facing; standing still: the facing.
    order->target[0] = 130;
    // The offsets are now 30 in x and -40 in z, both inside the 48 limit.
    order->target[2] = 60;
    t.speed = 0.05f;
    AI_UpdatePredictions();
    EXPECT_EQ(p->targetDirection.value, 1.0f);
    EXPECT_EQ(p->motionDirection.value, 1.0f);

    // Off the shift: cleared and not valid.
    SKATER_Get(2)->status = 1;
    AI_UpdatePredictions();
    EXPECT_EQ(p->valid, 0);
    EXPECT_EQ(p->aim.value, 0.0f);

    // The puck: its carrier's heading, else its own.
    traj[1].heading = CAngle(0.5f);
    traj[2].heading = CAngle(0.25f);
    PUCK_Get()->owner = 5;
    AI_UpdatePredictions();
    EXPECT_EQ(AI_GetPrediction(46)->motionDirection.value, 0.5f);
    PUCK_Get()->owner = -1;
    AI_UpdatePredictions();
    EXPECT_EQ(AI_GetPrediction(46)->aim.value, 0.25f);
    EXPECT_EQ(AI_GetPrediction(46)->valid, 1);
    EXPECT_EQ(AI_GetPrediction(41)->valid, 0);
}

TEST_F(Prediction, MeetingTicksFromDistanceAndHeadings) {
    const float rest[3] = {0, 6, 0}, still[3] = {0, 0, 0};
    CPuckPath::Update(rest, still, 61.0f);
    traj[0].position = CFVector3(0, 0, 3000);
    traj[1].position = CFVector3(0, 0, 0);
    traj[0].heading = CAngle(0.0f);
    traj[1].heading = CAngle(kAnglePi / 2); // h = pi/4: n = cos(pi/4) x 30
    PuckMeeting m;
    PUCKPATH_PredictMeeting(&m, AIOBJ_Get(2), AIOBJ_Get(5), false);
    EXPECT_EQ(m.ticks, 21);
    // The direction to a is 0; less b's heading of pi/2 that is -pi/2, wrapped to 3 pi/2.
    EXPECT_NEAR(m.angle.value, 3 * kAnglePi / 2, 1e-5f); // a lies straight ahead in +z
    traj[0].position = CFVector3(0, 0, 7000);            // far: 60 ticks
    PUCKPATH_PredictMeeting(&m, AIOBJ_Get(2), AIOBJ_Get(5), false);
    // cos(pi/4) x 60 is 42.4, held as 42 whole ticks.
    EXPECT_EQ(m.ticks, 42);
}

} // namespace
