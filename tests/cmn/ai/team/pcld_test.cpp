#include "cmn/ai/team/pcld.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

struct Pair {
    static constexpr int A = 1, B = 21;

    static void Reset() {
        AI_ClearAllControl();
        for (int h : {A, B}) {
            Skater* s = SKATER_Get(h);
            s->status = 2;
            s->place = 0;
            Weigh(h, 200);
            CAIObject* o = AIOBJ_Get(h);
            o->shown = 1;
            o->offIce = o->offIce2 = 0;
            tCanSkate* k = AI_GetSkating(h);
            const float body[3] = {96, 36, 44}; // a standard body's half sizes
            for (int i = 0; i < 3; ++i)
                k->bodyExtents[i] = body[i];
            if (CTactician* t = AI_GetTactician(h))
                t->topSpeed = 100;
            Set(h, 0, 0, 0, 0);
        }
    }
    // His weight in pounds, where the match reads it: his set-up record's
    // first word, bits 10-19.
    static void Weigh(int h, unsigned pounds) {
        g_GameData.team[h / 20].players[h % 20].rating[0] = pounds << 10;
    }
    static tCanSkate* Get(int h) { return AI_GetSkating(h); }
    static void Set(int h, float x, float z, float headingDeg, float speed) {
        AITrajView t = AI_Traj(AIOBJ_Get(h));
        t.position[0] = x;
        t.position[1] = 0;
        t.position[2] = z;
        t.SetFacing(CAngle(0.0f));
        t.SetHeading(CAngle(headingDeg * kDeg));
        *t.speed = speed;
        if (CAITrajectory* tr = t.trajectory) {
            tr->previousPosition = tr->position; // placed, not moved this tick
            tr->UpdateVelocity();
        }
    }
    static float X(int h) { return AI_Traj(AIOBJ_Get(h)).position[0]; }
    static float Z(int h) { return AI_Traj(AIOBJ_Get(h)).position[2]; }
};

// Two skaters of different teams on the ice, standing, facing +z; their
// body boxes live in the arena like the game's.
class PlayerCollisions : public testsupport::FreshHeap {
protected:
    void SetUp() override {
        FreshHeap::SetUp();
        ASSERT_TRUE(MEM_init());
        PHYSICS_Init();
        world = std::make_unique<FakeAIWorld>();
        Pair::Reset();
    }
    void TearDown() override {
        world.reset();
        PHYSICS_Shutdown();
        GEOMLIB::CGeomLib::Shutdown();
        FreshHeap::TearDown();
    }
    std::unique_ptr<FakeAIWorld> world;
};

TEST_F(PlayerCollisions, OverlapIsSharedByMassAndABlockedPlayerHolds) {
    struct Case {
        unsigned poundsA;
        bool blockedA, blockedB;
        float moveA, moveB; // along x
    };
    // Boxes 96 wide either side: 100 apart they overlap by 92.
    const Case cases[] = {
        {200, false, false, -46, 46},
        {400, false, false, -30.66f, 61.33f}, // the heavier moves
                                              // less
        {200, true, false, 0, 92},
        {200, false, true, -92, 0},
        {200, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        Pair::Reset();
        Pair::Weigh(Pair::A, c.poundsA);
        Pair::Set(Pair::B, 100, 0, 0, 0);
        PCLD_PrepareActor(Pair::Get(Pair::A));
        PCLD_PrepareActor(Pair::Get(Pair::B));
        PCLD_CollidePair(Pair::Get(Pair::A), Pair::Get(Pair::B), c.blockedA, c.blockedB);
        EXPECT_NEAR(Pair::X(Pair::A), c.moveA, 0.02f) << c.poundsA << c.blockedA << c.blockedB;
        EXPECT_NEAR(Pair::X(Pair::B), 100 + c.moveB, 0.02f)
            << c.poundsA << c.blockedA << c.blockedB;
        EXPECT_NEAR(Pair::Get(Pair::B)->bodyCentre[0], 100 + c.moveB, 0.02f);
    }
}

TEST_F(PlayerCollisions, TheStepSkipsDistantAndLockedPairs) {
    for (int h : {Pair::A, Pair::B})
        Pair::Get(h)->bodyExtents[0] = 400; // boxes that would reach 800
    // Just beyond the pair range nothing happens whatever the boxes.
    Pair::Set(Pair::B, 576, 0, 0, 0);
    PCLD_Step();
    EXPECT_FLOAT_EQ(Pair::X(Pair::A), 0);
    EXPECT_FLOAT_EQ(Pair::X(Pair::B), 576);
    // Inside it they are pushed apart.
    Pair::Set(Pair::B, 575, 0, 0, 0);
    PCLD_Step();
    EXPECT_LT(Pair::X(Pair::A), -100);
    // A pair locked in a two-player move stays together.
    Pair::Set(Pair::A, 0, 0, 0, 0);
    Pair::Set(Pair::B, 100, 0, 0, 0);
    TWOPLAYER_Init();
    AI_BeginLockedMove(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B), TWOPLAYER_GetMove('K', 0), 0);
    PCLD_Step();
    EXPECT_FLOAT_EQ(Pair::X(Pair::A), 0);
    EXPECT_FLOAT_EQ(Pair::X(Pair::B), 100);
    AI_EndLockedMove(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B), 0);
    TWOPLAYER_Shutdown();
    // Off the ice: not collected.
    AIOBJ_Get(Pair::B)->offIce = 1;
    PCLD_Step();
    EXPECT_FLOAT_EQ(Pair::X(Pair::B), 100);
}

TEST_F(PlayerCollisions, ImpulseExchangesVelocityAlongTheNormal) {
    Pair::Set(Pair::A, 0, 0, 90, 10); // +x at 10 into a standing player
    Pair::Set(Pair::B, 100, 0, 0, 0);
    PCLD_Impulse(Pair::Get(Pair::A), Pair::Get(Pair::B), CFVector3(1, 0, 0), 0.1f, 0.85f);
    // Equal masses: 10 x (1 - 1.1 / 2) and 10 x 1.1 / 2.
    EXPECT_NEAR(TWOPLAYER_Velocity(AIOBJ_Get(Pair::A)).x, 4.5f, 0.01f);
    EXPECT_NEAR(TWOPLAYER_Velocity(AIOBJ_Get(Pair::B)).x, 5.5f, 0.01f);
    // Separating players are left alone.
    Pair::Set(Pair::A, 0, 0, 270, 10);
    PCLD_Impulse(Pair::Get(Pair::A), Pair::Get(Pair::B), CFVector3(1, 0, 0), 0.1f, 0.85f);
    EXPECT_NEAR(TWOPLAYER_Velocity(AIOBJ_Get(Pair::A)).x, -10.0f, 0.01f);
    // A heavy player into a light one: the light one's share (10 x 1.1 x
    // 0.8 = 8.8) is limited to his top speed; the heavy one keeps 7.8.
    Pair::Weigh(Pair::A, 400);
    Pair::Weigh(Pair::B, 100);
    AI_GetTactician(Pair::B)->topSpeed = 3;
    Pair::Set(Pair::A, 0, 0, 90, 10);
    Pair::Set(Pair::B, 100, 0, 0, 0);
    PCLD_Impulse(Pair::Get(Pair::A), Pair::Get(Pair::B), CFVector3(1, 0, 0), 0.1f, 0.85f);
    EXPECT_NEAR(TWOPLAYER_Velocity(AIOBJ_Get(Pair::B)).x, 3.0f, 0.01f);
    EXPECT_NEAR(TWOPLAYER_Velocity(AIOBJ_Get(Pair::A)).x, 7.8f, 0.01f);
}

TEST_F(PlayerCollisions, BoardsPushOutAndReflectEvenAtZeroDistance) {
    struct Case {
        float z;
        bool contact;
        float zAfter;
    };
    // The test sphere of radius 24 touches the end boards at z = 4776.
    const Case cases[] = {{4700, false, 4700}, {4776, true, 4776}, {4786, true, 4776}};
    for (const Case& c : cases) {
        Pair::Set(Pair::A, 0, c.z, 0, 10); // skating into the +z boards
        AI_GetTactician(Pair::A)->SetTarget(0, 0, 4000);
        EXPECT_EQ(PCLD_CollideBoards(Pair::Get(Pair::A)), c.contact) << c.z;
        EXPECT_NEAR(Pair::Z(Pair::A), c.zAfter, 0.01f) << c.z;
        const float vz = TWOPLAYER_Velocity(AIOBJ_Get(Pair::A)).z;
        if (c.contact) {
            // Reflected with restitution 0.01: 10 x -0.01.
            EXPECT_NEAR(vz, -0.1f, 0.01f) << c.z;
            EXPECT_NEAR(AI_GetTactician(Pair::A)->target[2], 4000 - (c.z - c.zAfter), 0.01f);
        } else {
            EXPECT_NEAR(vz, 10.0f, 0.01f) << c.z;
        }
    }
}

TEST_F(PlayerCollisions, BodiesTouchOnlyWhenTheBoxesMeet) {
    Pair::Set(Pair::B, 150, 0, 0, 0);
    EXPECT_TRUE(PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B)));
    Pair::Set(Pair::B, 250, 0, 0, 0);
    EXPECT_FALSE(PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B)));
    EXPECT_FALSE(PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::A)));
    EXPECT_FALSE(PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(46)));
}

// The cache keeps one record per two players whichever asked first; the
// answer must not depend on which of them asks (a check by a player of either
// team tests the same two bodies).
TEST_F(PlayerCollisions, BodiesTouchAnswersAlikeWhicheverPlayerAsks) {
    struct Case {
        float x, previousX; // B this tick and last tick; A stands at 0
        bool touch;
    };
    // Boxes 96 wide either side: apart at 192 or more by the tick's end.
    const Case cases[] = {
        {200, 300, true},  // closing by 100: 100 apart by the end of the step
        {200, 100, false}, // opening by 100: 300 apart
        {150, 150, true},  // standing in contact
    };
    for (const Case& c : cases) {
        for (const bool stepFirst : {false, true}) {
            Pair::Reset();
            PHYSICS_ClearPairs();
            Pair::Set(Pair::B, c.x, 0, 0, 0);
            AI_Traj(AIOBJ_Get(Pair::B)).trajectory->previousPosition.x = c.previousX;
            // The step caches the pair lower handle first, as in a match.
            if (stepFirst)
                PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B));
            EXPECT_EQ(PCLD_BodiesTouch(AIOBJ_Get(Pair::B), AIOBJ_Get(Pair::A)), c.touch)
                << c.x << " " << c.previousX << " " << stepFirst;
            EXPECT_EQ(PCLD_BodiesTouch(AIOBJ_Get(Pair::A), AIOBJ_Get(Pair::B)), c.touch)
                << c.x << " " << c.previousX << " " << stepFirst;
        }
    }
}

TEST(NetOutlineEdges, SixEdgesHoldTheFloorOutlineAndTheBackIsEdgeFive) {
    for (const bool second : {false, true}) {
        CNetTrajectory net(second ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG, nullptr);
        net.ResetToGoalLine(second);
        NetOutline outline;
        outline.Build(net);
        PCLD_Edge edges[PCLD_NET_EDGES];
        PCLD_NetEdges(net, edges);
        for (int e = 0; e < PCLD_NET_EDGES; ++e) {
            // Every outline point inside the edge, and the edge touching one.
            int at = -1;
            const float nearest = -PCLD_MinEdgeDistance(
                {edges[e].point, CFVector3(-edges[e].normal.x, 0, -edges[e].normal.z)},
                outline.points, &at, NetOutline::kPoints);
            EXPECT_LT(nearest, 0.01f) << second << e;
            EXPECT_GT(nearest, -0.2f) << second << e;
        }
        // The back faces the end boards, the mouth centre ice.
        const float out = second ? 1.0f : -1.0f;
        EXPECT_NEAR(edges[PCLD_NET_BACK].normal.z, out, 1e-5f) << second;
        EXPECT_NEAR(edges[2].normal.z, -out, 1e-5f) << second;
    }
}

// A skater behind the first net (at -z, mouth towards +z) skating up into its
// back, his reach the triangle ahead of him.
class NetCollisions : public PlayerCollisions {
protected:
    void SetUp() override {
        PlayerCollisions::SetUp();
        net = AI_GetNet(AI_HANDLE_NET_NEG);
        netTraj = dynamic_cast<CNetTrajectory*>(net->trajectory);
        ASSERT_NE(netTraj, nullptr);
        netTraj->ResetToGoalLine(false);
        savedState = g_GameFlow.state;
        g_GameFlow.state = GAME_STATE_LIVE;
        MATCH().clockstopped = 0;
        RULES().ruleevent.playstate = 0;
    }
    void TearDown() override {
        g_GameFlow.state = savedState;
        PlayerCollisions::TearDown();
    }
    // Placed at z moving +z at speed; the reach follows him.
    void At(float z, float speed) {
        Pair::Set(Pair::A, 0, z, 0, speed);
        const float p[3] = {0, 0, z};
        AI_ReachFromFacing(p, 0.0f, Pair::Get(Pair::A)->reachZone);
    }
    tNetActor* net = nullptr;
    CNetTrajectory* netTraj = nullptr;
    std::int32_t savedState = 0;
    static constexpr float kBack = -4166.0f - 8.0f - 167.179f; // the net's back line
};

TEST_F(NetCollisions, ASkaterIsHeldOutByTheEdgeThatLastKeptThemApart) {
    tCanSkate* a = Pair::Get(Pair::A);
    At(kBack - 60, 10); // his stick 12 short of the back
    EXPECT_FALSE(PCLD_CollideNet(a, net));
    EXPECT_EQ(a->netContactEdge, 3 + PCLD_NET_BACK);
    // Next tick the stick is 10 into the back: out along it, bounced.
    At(kBack - 38, 10);
    EXPECT_TRUE(PCLD_CollideNet(a, net));
    EXPECT_NEAR(Pair::Z(Pair::A), kBack - 48, 0.02f);
    EXPECT_NEAR(TWOPLAYER_Velocity(a).z, -0.1f, 0.01f); // 10 x -0.01
    EXPECT_EQ(a->netContactEdge, 3 + PCLD_NET_BACK);    // the last separating edge stays

    // Beside the net his own side edge keeps them apart (stored reversed).
    a->netContactEdge = -1;
    Pair::Set(Pair::A, 260, -4250, 0, 0);
    const float p[3] = {260, 0, -4250};
    AI_ReachFromFacing(p, -3.14159265f / 2, a->reachZone); // facing -x, at the net's side
    EXPECT_FALSE(PCLD_CollideNet(a, net));
    ASSERT_GE(a->netContactEdge, 0);
    ASSERT_LE(a->netContactEdge, 2);
    EXPECT_GT(a->netContact[3], 0.5f); // pushes him out towards +x
}

TEST_F(NetCollisions, ACarrierIntoTheBackLosesThePuckAndMayKnockTheNetOff) {
    tCanSkate* a = Pair::Get(Pair::A);
    AI_GetCoachActor(0)->attackNet = net; // he attacks the first net
    CPuckTrajectory puckTraj(AI_HANDLE_PUCK, nullptr);
    AI_GetPuck()->trajectory = &puckTraj;
    struct Case {
        const char* what;
        float speed;
        bool carrier, knocked;
    };
    // At 200 or more the net always comes off; below 10 never.
    const Case cases[] = {{"fast carrier", 200, true, true}, {"slow skater", 5, false, false}};
    for (const Case& c : cases) {
        world->recorder.Clear();
        RULES().ruleevent.playstate = 0;
        netTraj->ResetToGoalLine(false);
        a->netContactEdge = -1;
        At(kBack - 60, c.speed);
        ASSERT_FALSE(PCLD_CollideNet(a, net));
        if (c.carrier) {
            world->PlacePuck(0, kBack - 12);
            AI_GetPuck()->SetOwnerHandle(Pair::A);
            AI_SetPuckCarrier(SKATER_Get(Pair::A));
        }
        At(kBack - 38, c.speed);
        EXPECT_TRUE(PCLD_CollideNet(a, net)) << c.what;
        if (c.carrier) {
            EXPECT_FALSE(AI_HasPuck(a)) << c.what;
            EXPECT_NEAR(puckTraj.speed, 50.0f, 0.01f) << c.what;
        }
        EXPECT_EQ(netTraj->speed >= 5 && netTraj->speed <= 14, c.knocked) << c.what;
        // Play stops for the displaced net and the call names him.
        EXPECT_EQ(RULES().ruleevent.playstate, c.knocked ? 1 : 0) << c.what;
        const auto calls = world->recorder.Of(EV_STOPPAGE_CALL);
        ASSERT_EQ(calls.size(), c.knocked ? 1u : 0u) << c.what;
        if (c.knocked) {
            EXPECT_EQ(calls[0]->args[0], Pair::A);
            EXPECT_EQ(calls[0]->args[1], 15);
        }
    }
    AI_GetPuck()->trajectory = nullptr;
}

TEST_F(NetCollisions, AComputerGoalieInHisNetIsNotPushedAndGarbageIsSafe) {
    // A computer goalie standing in his mouth during play keeps his place.
    tGoalie* g = AI_GetGoalie(0, 0);
    g->controller = -1;
    g->goalieFlags = 0;
    MATCH().stoppage = 0;
    // In front of the mouth, then backing into the net.
    const auto place = [g](float z) {
        AITrajView t = AI_Traj(g);
        t.position[0] = 0;
        t.position[2] = z;
        const float p[3] = {0, 0, z};
        AI_ReachFromFacing(p, 0.0f, g->reachZone);
    };
    for (const std::uint32_t flags : {0u, 0x10u}) {
        g->goalieFlags = flags;
        g->netContactEdge = -1;
        place(-4100);
        EXPECT_FALSE(PCLD_CollideNet(g, net));
        place(-4200);
        EXPECT_TRUE(PCLD_CollideNet(g, net));
        // Once he has left the net he is pushed out of it like anyone.
        if (flags)
            EXPECT_GT(AI_Traj(g).position[2], -4200);
        else
            EXPECT_FLOAT_EQ(AI_Traj(g).position[2], -4200);
    }

    // A damaged record: an edge index out of range, or a reach of NaN.
    tCanSkate* a = Pair::Get(Pair::A);
    At(kBack - 60, 10);
    a->netContactEdge = 1234;
    EXPECT_FALSE(PCLD_CollideNet(a, net));
    a->reachZone[1].point[2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(PCLD_CollideNet(a, net));
    EXPECT_FALSE(PCLD_CollideNet(a, nullptr));
}

} // namespace
