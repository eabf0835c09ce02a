#include "cmn/ai/team/pcld.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "lib/geomlib/geomlib.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_world.h"
#include "support/fresh_heap.h"

#include <gtest/gtest.h>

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
            s->setupflags = 200u << 10; // 200 pounds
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
        SKATER_Get(Pair::A)->setupflags = c.poundsA << 10;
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
    SKATER_Get(Pair::A)->setupflags = 400u << 10;
    SKATER_Get(Pair::B)->setupflags = 100u << 10;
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

} // namespace
