#include "cmn/ai/team/movedispatch.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/evaluate.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_motion.h"

#include <gtest/gtest.h>

namespace {

class Dispatch : public AIMotionFixture {
protected:
    void SetUp() override {
        AIMotionFixture::SetUp();
        GAMEOPT_SetWord(0);
        AI_SetSuspended(0);
        AIARENA_InitNetRects();
    }
    void TearDown() override {
        AI_SetSuspended(0);
        GAMEOPT_SetWord(0);
        AIMotionFixture::TearDown();
    }
};

TEST_F(Dispatch, SprintIsCappedForTheComputerInGameModeZeroOnly) {
    Put(3, 0, 0);
    Actor(3)->controller = -1;
    AIOBJ_MoveTo(Actor(3), 0, 1000, 3, 1, 0, nullptr, 1.0f);
    EXPECT_EQ(Order(3).speedClass, 2);
    Actor(3)->controller = 0;
    AIOBJ_MoveTo(Actor(3), 0, 1000, 3, 1, 0, nullptr, 1.0f);
    EXPECT_EQ(Order(3).speedClass, 3);
    Actor(3)->controller = -1;
    GAMEOPT_SetWord(1);
    AIOBJ_MoveTo(Actor(3), 0, 1000, 3, 1, 0, nullptr, 1.0f);
    EXPECT_EQ(Order(3).speedClass, 3);
}

TEST_F(Dispatch, TheOrderIsWrittenWithItsModesAndTheArrivalAnswered) {
    Put(3, 0, 0);
    struct Case {
        int arrive, facing;
        int wantArrive, wantFacing;
    } const cases[] = {{7, 1, 1, 0}, {0, 4, 0, 1}, {4, 2, 4, 2}, {-1, 0, 1, 2}};
    for (const Case& c : cases) {
        AIOBJ_MoveTo(Actor(3), 0, 1000, 2, c.arrive, c.facing, nullptr, 0.5f);
        EXPECT_EQ(Order(3).arriveMode, c.wantArrive) << c.arrive;
        EXPECT_EQ(Order(3).facingMode, c.wantFacing) << c.facing;
    }
    EXPECT_EQ(AIOBJ_GetMoveSpeedFactor(Actor(3)), 0.5f);
    EXPECT_FLOAT_EQ(Order(3).target[2], 1000.0f);
    EXPECT_EQ(AIOBJ_MoveTo(Actor(3), 0, 1000, 2, 1, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(AIOBJ_MoveTo(Actor(3), 0, 483, 2, 1, 0, nullptr, 1.0f), 1);
}

TEST_F(Dispatch, AFreePuckStaysTheTargetButACarriedOneGivesWayToItsCarrier) {
    Put(3, 0, 0);
    AIOBJ_MoveTo(Actor(3), 0, 500, 2, 1, 0, AI_GetPuck(), 1.0f);
    EXPECT_EQ(Order(3).targetActor, AI_GetPuck());
    Put(25, 0, 800);
    GiveCarrier(25);
    AIOBJ_MoveTo(Actor(3), 0, 500, 2, 1, 0, AI_GetPuck(), 1.0f);
    EXPECT_EQ(Order(3).targetActor, Actor(25));
}

TEST_F(Dispatch, ACarrierDeepInAZoneFollowsTheNetHeAttacks) {
    auto* carrier = static_cast<tThinkingBiped*>(Actor(3));
    for (float z : {2600.0f, -2600.0f, 2500.0f}) {
        Put(3, 0, z);
        GiveCarrier(3);
        AIOBJ_MoveTo(Actor(3), 0, 0, 2, 1, 0, Actor(7), 1.0f);
        const bool deep = z == 2600.0f || z == -2600.0f;
        EXPECT_EQ(Order(3).targetActor, deep ? carrier->GetAttackNet() : Actor(7)) << z;
    }
}

TEST_F(Dispatch, NoOrderIsTakenWhileSuspendedOrLockedButADirectionMoveStillIs) {
    Put(3, 0, 0);
    AI_SetSuspended(1);
    EXPECT_EQ(AIOBJ_MoveTo(Actor(3), 0, 0, 2, 1, 0, nullptr, 1.0f), 0);
    EXPECT_EQ(AIOBJ_StopFacingPuck(Actor(3)), -1);
    EXPECT_EQ(AIOBJ_CircleAround(Actor(3), 2, 0, 0, 100, 100, 1), -1);
    EXPECT_EQ(Order(3).targetDistance, 0.0f);
    EXPECT_EQ(AIOBJ_MoveInDirection(Actor(3), 1, 0, 1, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(Order(3).target[2], 384.0f);
    EXPECT_EQ(AIOBJ_GetMoveSpeedFactor(Actor(3)), -1.0f);
    AI_SetSuspended(0);
    auto* s = static_cast<tCanSkate*>(Actor(3));
    s->controller = -1;
    s->actionMask = 2;
    EXPECT_EQ(AIOBJ_MoveTo(Actor(3), 0, 900, 2, 1, 0, nullptr, 1.0f), 0);
    EXPECT_FLOAT_EQ(Order(3).target[2], 384.0f);
    s->actionMask = 1; // a person's lock does not hold the computer
    AIOBJ_MoveTo(Actor(3), 0, 900, 2, 1, 0, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], 900.0f);
    // Stop and face the puck: his own spot, the puck as target.
    EXPECT_EQ(AIOBJ_StopFacingPuck(Actor(3)), 1);
    EXPECT_EQ(Order(3).targetActor, AI_GetPuck());
    EXPECT_EQ(Order(3).speedClass, 0);
    EXPECT_EQ(AIOBJ_StopFacingPuck1(Actor(3)), 1);
}

TEST_F(Dispatch, StandingOnHisTargetInPossessionReleasesTheFacingUnlessAssigned) {
    Put(3, 0, 0);
    Put(5, 0, 500);
    GiveCarrier(5);
    Actor(3)->controller = -1;
    SKATER_Get(3)->targetChanged = true;
    AIOBJ_MoveTo(Actor(3), 0, 0, 2, 1, 4, nullptr, 1.0f);
    EXPECT_EQ(Order(3).facingMode, 0);
    EXPECT_FALSE(SKATER_Get(3)->targetChanged);
    ROLE_Get(3)->assignment = 1;
    AIOBJ_MoveTo(Actor(3), 0, 0, 2, 1, 4, nullptr, 1.0f);
    EXPECT_EQ(Order(3).facingMode, 1);
    ROLE_Get(3)->assignment = 0;
    // The other team keeps its facing.
    Put(23, 0, 0);
    AIOBJ_MoveTo(Actor(23), 0, 0, 2, 1, 4, nullptr, 1.0f);
    EXPECT_EQ(Order(23).facingMode, 1);
}

TEST_F(Dispatch, AnAttackerBeyondTheLineStaysOnside) {
    // Team 0 attacks towards -z when the ends are not switched.
    const bool positive = static_cast<tThinkingBiped*>(Actor(3))->attacksPositive != 0;
    const float s = positive ? 1.0f : -1.0f;
    Put(5, 0, 0);
    GiveCarrier(5);
    Put(3, 0, s * 1500); // beyond the line, the puck behind it: back out
    AIOBJ_MoveTo(Actor(3), 0, s * 3000, 2, 1, 0, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], s * (1316 - 192));
    PutPuck(0, s * 2000); // the puck in the zone: he stays in it
    AIOBJ_MoveTo(Actor(3), 0, 0, 2, 1, 0, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], s * (1316 + 192));
    Put(3, 0, 0); // not beyond the line: no clamp
    AIOBJ_MoveTo(Actor(3), 0, s * 3000, 2, 1, 0, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], s * 3000);
}

TEST_F(Dispatch, DirectionMovesGoFartherForFasterClasses) {
    Put(3, 100, 100);
    const float dist[4] = {192, 384, 576, 576};
    for (int c = 0; c < 4; ++c) {
        AIOBJ_MoveInDirection(Actor(3), c, kAnglePi / 2, 1, 0, nullptr);
        EXPECT_NEAR(Order(3).target[0], 100 + dist[c], 1e-3f) << c;
        EXPECT_NEAR(Order(3).target[2], 100, 1e-3f) << c;
    }
}

TEST_F(Dispatch, CirclingStepsOneOctantOnAndAnotherOnceArrived) {
    // From octant 7 of the point, direction 1 goes to octant 0.
    Put(3, -700, 700);
    AIOBJ_CircleAround(Actor(3), 2, 0, 0, 1000, 1000, 1);
    EXPECT_FLOAT_EQ(Order(3).target[0], 0.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], 1000.0f);
    EXPECT_EQ(Order(3).arriveMode, 0);
    EXPECT_EQ(Order(3).facingMode, 1);
    EXPECT_EQ(Order(3).targetActor, nullptr);
    // Any other direction goes back one octant: 6.
    AIOBJ_CircleAround(Actor(3), 2, 0, 0, 1000, 1000, 0);
    EXPECT_FLOAT_EQ(Order(3).target[0], -1000.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], 0.0f);
    // Standing on the next octant's point he is sent one further.
    Put(3, 0, 1000);
    AIOBJ_CircleAround(Actor(3), 2, 0, 0, 1000, 1000, 1);
    EXPECT_FLOAT_EQ(Order(3).target[0], 700.0f);
    EXPECT_FLOAT_EQ(Order(3).target[2], 700.0f);
}

TEST_F(Dispatch, SegmentsEnterTheRectangleThroughTheNearEdge) {
    const AIRect r{-288, 4368, 288, 4176};
    struct Case {
        float x1, z1, x2, z2;
        int edge;
    } const cases[] = {
        {-600, 4300, 0, 4300, 3},     // from the left
        {600, 4300, 0, 4300, 1},      // from the right
        {0, 3900, 0, 4300, 2},        // from below
        {0, 4600, 0, 4300, 0},        // from above
        {-600, 3900, -400, 4300, -1}, // beside it
        {400, 4000, 500, 4500, -1},   // both beyond the right edge
        {-600, 4100, 0, 4300, 3},     // crosses the left edge above the bottom line
        {-600, 3800, 0, 4300, 2},     // crosses the bottom line first
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIUTIL_SegmentRectSide(c.x1, c.z1, c.x2, c.z2, r), c.edge)
            << c.x1 << "," << c.z1 << " -> " << c.x2 << "," << c.z2;
}

TEST_F(Dispatch, ACirclerEnteringTheNetThroughItsLeftEdgeGoesBesideItPastTheTop) {
    // The +z net rectangle: left -288, top G + 192, right 288, bottom G.
    const float g = 4176, top = g + 192;
    Put(3, -600, 4300);
    CTactician& t = Order(3);
    t.arriveMode = 0;
    t.SetTarget(600, 0, 4300); // across the net, beyond its middle (4272) towards the top
    AIOBJ_CircleAvoidNet(Actor(3), true);
    EXPECT_FLOAT_EQ(t.target[0], -288 - 480.0f);
    EXPECT_FLOAT_EQ(t.target[2], top + 480.0f);
    EXPECT_EQ(t.facingMode, 1);
    EXPECT_EQ(t.arriveMode, 1);
    // Inactive, nothing moves.
    t.SetTarget(600, 0, 4300);
    AIOBJ_CircleAvoidNet(Actor(3), false);
    EXPECT_FLOAT_EQ(t.target[0], 600.0f);
    // A target inside the net is pushed out on a copy; a segment that then
    // misses the net leaves the order as it was.
    t.SetTarget(100, 0, 4300);
    AIOBJ_CircleAvoidNet(Actor(3), true);
    EXPECT_FLOAT_EQ(t.target[0], 100.0f);
    EXPECT_FLOAT_EQ(t.target[2], 4300.0f);
    // A target beyond the boards comes back inside them.
    t.SetTarget(0, 0, -6000);
    AIOBJ_CircleAvoidNet(Actor(3), true);
    EXPECT_FLOAT_EQ(t.target[2], -(4800 - 120.0f));
}

class Evaluation : public AIMotionFixture {};

TEST_F(Evaluation, TheRefereeHoldsOnceArrivedElseByTheAngleToThePuck) {
    Put(40, 0, 0);
    CTactician& t = Order(40);
    t.arriveMode = 2;
    struct Case {
        float tx, tz, px, pz;
        int answer;
    } const cases[] = {
        {0, 0, 1000, 1000, 1},   // arrived
        {0, 1000, 100, 1000, 0}, // the puck lies ahead: below 80 degrees
        {0, 1000, 1000, 0, 1},   // 90 degrees
        {0, 1000, 0, -1000, 2},  // behind him
    };
    for (const Case& c : cases) {
        t.SetTarget(c.tx, 0, c.tz);
        PutPuck(c.px, c.pz);
        EXPECT_EQ(Actor(40)->EvaluatePosition(), c.answer) << c.tx << "," << c.tz;
    }
}

TEST_F(Evaluation, ATeammateOfTheCarrierHoldsOnlyInTheAttackLane) {
    // Team 0 attacks the net at -z (ends not switched).
    const float* net =
        static_cast<tThinkingBiped*>(Actor(3))->GetAttackNet()
            ? AI_Traj(static_cast<tThinkingBiped*>(Actor(3))->GetAttackNet()).position
            : nullptr;
    ASSERT_NE(net, nullptr);
    const float dir = net[2] < 0 ? -1.0f : 1.0f;
    Put(3, 0, 0);
    Put(5, 0, dir * 500); // the carrier, between him and the net
    GiveCarrier(5);
    Order(3).SetTarget(0, 0, -dir * 500); // his order points away from the net
    EXPECT_TRUE(AngleTest_AttackLane(Actor(3)));
    EXPECT_EQ(Actor(3)->EvaluatePosition(), 2);
    Order(3).SetTarget(300, 0, dir * 200); // towards the net: no hold
    EXPECT_EQ(Actor(3)->EvaluatePosition(), 0);
    // The carrier himself and a defender without a mark answer 0; so does a goalie.
    EXPECT_EQ(Actor(5)->EvaluatePosition(), 0);
    EXPECT_EQ(Actor(25)->EvaluatePosition(), 0);
    EXPECT_EQ(Actor(18)->EvaluatePosition(), 0);
}

TEST_F(Evaluation, ADefenderNearHisSpotOnTheNetSideStopsThereUnlessHeMarksTheCarrierClose) {
    // Team 1 defends; its defend net is found through its coach's side.
    auto* me = static_cast<tThinkingBiped*>(Actor(23));
    const CAIObject* defend = me->GetDefendNet();
    ASSERT_NE(defend, nullptr);
    const float s = AI_Traj(defend).position[2] < 0 ? -1.0f : 1.0f;
    Put(5, 0, -s * 1000); // the carrier, up ice
    GiveCarrier(5);
    ROLE_Get(23)->SetMarks(7, -1, -1);
    ROLE_Get(23)->posZ = 0;
    Put(23, 0, s * 1000);
    Order(23).SetTarget(0, 0, s * 900); // 100 away, his spot farther from his net
    Order(23).arriveMode = 3;
    Order(23).speedClass = 3;
    EXPECT_EQ(Actor(23)->EvaluatePosition(), 1);
    EXPECT_FLOAT_EQ(Order(23).target[2], s * 1000);
    EXPECT_EQ(Order(23).arriveMode, 1);
    EXPECT_EQ(Order(23).speedClass, 1);
    ROLE_Get(23)->SetMarks(-1, -1, -1);
}

TEST_F(Evaluation, TheLatchFollowsTheAnswerAndClearsWhilePlayIsStopped) {
    Put(40, 0, 0);
    CTactician& t = Order(40);
    t.arriveMode = 2;
    t.SetTarget(0, 1000, 1000);
    t.targetDistance = 1000;
    PutPuck(0, -1000); // behind: 2 sets the latch
    EXPECT_TRUE(t.UpdateArrivalLatch());
    EXPECT_EQ(t.arrivalLatch, 1);
    PutPuck(1000, 0); // 1 keeps it
    EXPECT_TRUE(t.UpdateArrivalLatch());
    PutPuck(0, 1000); // 0 clears it
    EXPECT_FALSE(t.UpdateArrivalLatch());
    EXPECT_EQ(t.arrivalLatch, 0);
    PutPuck(0, -1000);
    GAME_SetStoppage();
    EXPECT_FALSE(t.UpdateArrivalLatch());
    EXPECT_EQ(t.arrivalLatch, 0);
}

} // namespace
