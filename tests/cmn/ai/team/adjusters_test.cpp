#include "cmn/ai/team/adjusters.h"

#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/rink.h"

#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/team/movedispatch.h"
#include "lib/platform/math/trig.h"

#include "defence/defence_scene.h"

#include <gtest/gtest.h>

namespace {

class TargetAdjusters : public TeamDefence {
protected:
    static void Aim(int h, float x, float z) { AI_GetTactician(h)->SetTarget(x, 0, z); }
    static AIPoint Target(int h) {
        const CTactician* t = AI_GetTactician(h);
        return {t->target[0], t->target[2]};
    }
    static float Dist(int h, AIPoint p) {
        const float* e = SKATER_Get(h)->position;
        return MATH_length2d(p.x - e[0], p.z - e[2]);
    }
};

TEST_F(TargetAdjusters, TheRefereeDetoursOnlyWhenTwoPlayersCrowdHim) {
    Line(1, {{100, 4200}, {-1000, 3000}, {600, 3700}});
    Line(0, {{-500, 3600}, {100, 3000}, {500, 3500}});
    DEFENCE_Update();
    MATCH().framecounter = 1000; // long after the drop
    CAIObject* ref = AIOBJ_Get(AI_HANDLE_REFEREE);
    world.Place(AI_HANDLE_REFEREE, 0, 4400); // the goalie at 4100 stays outside
    Aim(AI_HANDLE_REFEREE, 0, 3000);
    // One player inside the clearance: the target stays.
    AIPoint p = AIREF_KeepClear(ref);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 3000.0f);
    // Two: a detour round the nearer, 1440 from the referee.
    world.Place(21, -150, 4250);
    p = AIREF_KeepClear(ref);
    EXPECT_FALSE(p.x == 0.0f && p.z == 3000.0f);
    EXPECT_NEAR(Dist(AI_HANDLE_REFEREE, p), 1440.0f, 0.5f);
    const float* nearest = SKATER_Get(21)->position; // 212 away; 20 is 224
    const AIPoint around = AIOBJ_Detour(ref, nearest);
    EXPECT_EQ(p.x, around.x);
    EXPECT_EQ(p.z, around.z);
    // Not inside the goal line, nor right after a drop.
    world.Place(AI_HANDLE_REFEREE, 0, 4100);
    EXPECT_EQ(AIREF_KeepClear(ref).z, 3000.0f);
}

TEST_F(TargetAdjusters, AnObstacleBehindLeavesTheTarget) {
    CAIObject* a = AIOBJ_Get(20);
    world.Place(20, 0, 0);
    Aim(20, 0, 1000);
    const float behind[3] = {0, 0, -500};
    const AIPoint p = AIOBJ_Detour(a, behind);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 1000.0f);
    const float ahead[3] = {50, 0, 500};
    EXPECT_NEAR(Dist(20, AIOBJ_Detour(a, ahead)), 1440.0f, 0.5f);
}

TEST_F(TargetAdjusters, TheRefereeTurnsRoundADetourAtANetThatHeadsForTheOtherNet) {
    CAIObject* ref = AIOBJ_Get(AI_HANDLE_REFEREE);
    ref->facing = kAnglePi;
    world.Place(AI_HANDLE_REFEREE, 500, 3000);
    Aim(AI_HANDLE_REFEREE, 500, 4600);
    const float* net = AI_Traj(AIOBJ_Get(AI_HANDLE_NET_POS)).position;
    const float beside[3] = {net[0] + 0.5f, net[1], net[2]};
    // Beside the net the detour heads down the ice (towards the other net)...
    const AIPoint plain = AIOBJ_Detour(ref, beside);
    EXPECT_LT(plain.x, 500.0f);
    // ...at the net itself the referee takes the other way.
    const AIPoint turned = AIOBJ_Detour(ref, net);
    EXPECT_GT(turned.x, 500.0f);
    EXPECT_NEAR(Dist(AI_HANDLE_REFEREE, turned), 1440.0f, 0.5f);
}

TEST_F(TargetAdjusters, ASkaterNearTheBoardsTurnsHisTargetAwayFromThem) {
    CAIObject* a = AIOBJ_Get(20);
    const float hw = AIARENA_Get().halfwidth;
    world.Place(20, hw - 200, 0);
    Aim(20, hw, 600); // along the boards, slightly into them
    AI_GetTactician(20)->speedClass = 2;
    const float* e = SKATER_Get(20)->position;
    const float before = CAngle::Magnitude(CAngle(MATH_atan2(200, 600)) - CAngle(kAnglePi / 2));
    AIOBJ_AvoidBoards(a);
    const AIPoint p = Target(20);
    EXPECT_NEAR(Dist(20, p), 480.0f, 0.5f);
    const float after =
        CAngle::Magnitude(CAngle(MATH_atan2(p.x - e[0], p.z - e[2])) - CAngle(kAnglePi / 2));
    EXPECT_GT(after, before);
    // At speed class 0 nothing changes.
    Aim(20, hw, 600);
    AI_GetTactician(20)->speedClass = 0;
    AIOBJ_AvoidBoards(a);
    EXPECT_EQ(Target(20).x, hw);
}

TEST_F(TargetAdjusters, ASupporterBesideTheCarrierMovesOffToHisSide) {
    CAIObject* a = AIOBJ_Get(21);
    AI_SetPuckCarrier(SKATER_Get(20));
    world.Place(20, 0, 0);
    AIOBJ_Get(20)->facing = 0; // carrier skating up +z
    world.Place(21, 100, -300);
    Aim(21, 1000, 0);
    const AIPoint p = AIOBJ_SupportCarrier(a);
    // To the carrier's right (+x), 960 from the supporter.
    EXPECT_NEAR(p.x, 100.0f + 960.0f, 0.5f);
    EXPECT_NEAR(p.z, -300.0f, 0.5f);
    world.Place(21, 100, -600); // beyond 480: the target stays
    const AIPoint q = AIOBJ_SupportCarrier(a);
    EXPECT_EQ(q.x, 1000.0f);
    EXPECT_EQ(q.z, 0.0f);
}

} // namespace

namespace {

class NetAvoidance : public TargetAdjusters {
protected:
    // The segment from the actor to his target misses the +z net outline.
    static bool ClearOfNet(int h) {
        const float* e = SKATER_Get(h)->position;
        const AIPoint t = Target(h);
        return !AIARENA_SegmentHitsNet(CFVector3(e[0], 0, e[2]), CFVector3(t.x, 0, t.z), 1, true,
                                       nullptr);
    }
};

TEST_F(NetAvoidance, ASkaterCloseToTheGoalLineRoutesRoundTheNetBehindIt) {
    CAIObject* a = AIOBJ_Get(20);
    a->controller = -1;
    // Targets behind or beside the net; the new one lies at the target
    // distance clamped to 576..1200.
    const struct {
        float x, z, tx, tz, r; // r 0: the target stays
    } cases[] = {{0, 3500, 0, 4800, 1200},          {0, 3400, 0, 4800, 0},
                 {0, 3500, 0, 4600, 1100},          {0, 3700, 0, 4250, 576},
                 {900, 3500, 100, 4150, 1030.776f}, {1000, 3500, 100, 4150, 0}};
    for (const auto& c : cases) {
        world.Place(20, c.x, c.z);
        Aim(20, c.tx, c.tz);
        AI_GetTactician(20)->arriveMode = 2;
        AIOBJ_RouteRoundNet(a, true);
        const AIPoint t = Target(20);
        if (c.r == 0) {
            EXPECT_EQ(t.x, c.tx) << c.x << " " << c.z;
            EXPECT_EQ(t.z, c.tz) << c.x << " " << c.z;
            EXPECT_EQ(AI_GetTactician(20)->arriveMode, 2);
            continue;
        }
        EXPECT_TRUE(ClearOfNet(20)) << c.x << " " << c.z;
        EXPECT_NEAR(Dist(20, t), c.r, 0.5f) << c.x << " " << c.z;
        EXPECT_EQ(AI_GetTactician(20)->arriveMode, 0) << c.x << " " << c.z;
    }
}

TEST_F(NetAvoidance, AGoalieInHisNetBoxBlocksSkatersButNotGoalies) {
    // A path into the mouth that passes the goalie on his post side.
    COACH_Get(0)->goalieInNet = SKATER_Get(18);
    CAIObject* a = AIOBJ_Get(20);
    a->controller = -1;
    for (const float gz : {3920.0f, 3800.0f}) { // in his box, then out in front of it
        for (const bool skater : {true, false}) {
            world.Place(18, -50, gz);
            world.Place(20, 0, 3500);
            Aim(20, -150, 4100);
            AIOBJ_RouteRoundNet(a, skater);
            const bool moved = Target(20).x != -150.0f || Target(20).z != 4100.0f;
            EXPECT_EQ(moved, skater && gz == 3920.0f) << gz << " " << skater;
        }
    }
}

TEST_F(NetAvoidance, TheDispatcherReroutesComputerActorsOnly) {
    CAIObject* a = AIOBJ_Get(20);
    AIMoveOrder order;
    order.facing = 4;
    order.speedClass = 2;
    order.x = 0;
    order.z = 4600;
    order.arriveMode = 2;
    for (const int controller : {-1, 0}) {
        a->controller = controller;
        world.Place(20, 0, 3500);
        AIOBJ_Dispatch(a, order);
        EXPECT_EQ(Target(20).z != 4600.0f, controller < 0) << controller;
    }
    // A carrier winding up a shot keeps his line.
    a->controller = -1;
    AI_GetPuck()->SetOwnerHandle(20);
    a->shoot.current = SHOOTMACHINE_WindUp();
    AIOBJ_Dispatch(a, order);
    EXPECT_EQ(Target(20).z, 4600.0f);
    a->shoot.current = SHOOTMACHINE_Idle();
    AIOBJ_Dispatch(a, order);
    EXPECT_NE(Target(20).z, 4600.0f);
}

} // namespace
