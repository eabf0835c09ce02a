// The skating states over the content tool's player bank: real clips, real
// animation requests, frames advanced by the player request's own clock.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "content/content.h"
#include "lib/anim/anim.h"
#include "lib/anim/body_parts.h"
#include "lib/anim/player_banks.h"
#include "lib/anim/player_part.h"
#include "lib/anim/player_request.h"
#include "lib/anim/skeleton.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "support/ai_motion.h"
#include "support/built_tree.h"
#include "support/content_tree_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The motion fixture's helpers, for a fixture that cannot derive from it.
struct Motion : AIMotionFixture {
    using AIMotionFixture::GiveCarrier;
    using AIMotionFixture::PutPuck;
};

struct BankClock : CTimeSource {
    BankClock() { SetRate(9900, 330); }
};

class SkatingOnBank : public ContentTreeFixture {
protected:
    static void SetUpTestSuite() {
        std::string error;
        dir = new testsupport::TempDir;
        ASSERT_TRUE(testsupport::CopyBuiltTree(dir->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOn(dir->path(), content::kMaxBones));
        ASSERT_NO_FATAL_FAILURE(LoadPlayerParts(kPlayerRequests, &clockA, &clockB));
        AIMotionFixture::Start();
    }
    void TearDown() override {
        AIMotionFixture::Stop();
        ContentTreeFixture::TearDown();
    }

    // One tick of the actor's animation clock.
    void Tick(int handle) {
        clockA.m_raw += 330;
        clockB.m_raw = clockA.m_raw;
        PLAYERANIM_GetManager()->PoseHandler(handle, 3, 0);
    }
    // Ticks until the current frame has passed `frame` (at most `limit` ticks).
    void TickTo(int handle, float frame, int limit = 60) {
        for (int i = 0; i < limit && AI_GetCurrentAnim(AI_GetObject(handle)).frame < frame; ++i)
            Tick(handle);
    }
    static AICurrentAnim Current(int handle) { return AI_GetCurrentAnim(AI_GetObject(handle)); }
    static CAIStateMachine& Machine(int h) { return *AI_GetStateMachine(h); }
    static CTactician& Order(int h) { return *AI_GetTactician(h); }
    static void Put(int h, float speed) {
        AITrajView t = AI_Traj(AI_GetObject(h));
        t.position[0] = t.position[1] = t.position[2] = 0;
        *t.heading = *t.facing = 0;
        *t.speed = speed;
    }
    // Skater h skating straight at speed toward a point 2000 ahead.
    CAIStateMachine& Skating(int h, float speed, int speedClass) {
        Put(h, speed);
        Order(h).SetTarget(0, 0, 2000);
        Order(h).speedClass = speedClass;
        Order(h).topSpeed = 45.0f;
        Order(h).acceleration = 1.0f;
        Motion::PutPuck(-3000, -3000); // far: no puck-near strides
        AI_GetControlRecord(h)->flags &= ~AICTL_PUCK_NEAR;
        CAIStateMachine& m = Machine(h);
        m.ChangeState(CSkateState::Get());
        return m;
    }

    static testsupport::TempDir* dir;
    BankClock clockA, clockB;
};
testsupport::TempDir* SkatingOnBank::dir = nullptr;

// The pose is rooted where the actor stands: a bone read from it moves with
// him and turns with his facing, as the scene draws it and the collision
// volumes and the carried puck need it.
TEST_F(SkatingOnBank, BonesOfThePoseStandWhereTheActorIs) {
    CAIObject* a = AI_GetObject(3);
    auto* skel = dynamic_cast<CSkelTrajectory*>(a->trajectory);
    ASSERT_NE(skel, nullptr);
    a->PlayAnim(45, 0, 1.0f, 0.0f, 0.0f, nullptr, nullptr);
    ASSERT_TRUE(skel->HasCurrentAnim());
    // Before anything roots it, the figure stands at the origin in the
    // skeleton's own base orientation; rooting it there at facing 0 keeps it.
    CFVector4 raw;
    const int puckProbe = 28;
    FEACTOR_GetBonePositions(&raw, &puckProbe, 1, 3, skel->side);
    Put(3, 0);
    CFVector3 local;
    skel->GetBonePosition(28, &local);
    ASSERT_GT(std::hypot(local.x, local.z), 50.0f); // the puck bone lies off the root
    EXPECT_NEAR(local.x, raw.x, 1.1f);
    EXPECT_NEAR(local.y, raw.y, 1.1f);
    EXPECT_NEAR(local.z, raw.z, 1.1f);
    struct Case {
        CFVector3 at;
        float facing;
    } const cases[] = {
        {{100, 0, -50}, 0.0f},
        {{-900, 0, 2400}, kAnglePi / 2},
        {{40, 0, 40}, kAnglePi},
        {{1500, 0, -3000}, 5.1f},
    };
    for (const Case& c : cases) {
        AITrajView t = AI_Traj(a);
        t.position[0] = c.at.x;
        t.position[1] = c.at.y;
        t.position[2] = c.at.z;
        *t.facing = c.facing;
        CFVector3 p;
        skel->GetBonePosition(28, &p);
        const float sn = std::sin(c.facing), cs = std::cos(c.facing);
        EXPECT_NEAR(p.x, c.at.x + local.x * cs + local.z * sn, 1.1f) << c.facing;
        EXPECT_NEAR(p.y, local.y, 1.1f) << c.facing;
        EXPECT_NEAR(p.z, c.at.z + local.z * cs - local.x * sn, 1.1f) << c.facing;
        CFVector4 blade;
        skel->GetBonePosition(4, &blade, skel->side);
        EXPECT_LT(std::hypot(blade.x - c.at.x, blade.z - c.at.z), 200.0f) << c.facing;
    }
}

// The restart placement leaves the skaters of the shift gliding on a looping
// request that never ends by itself; the drop lets them skate off. A move
// that ends by itself and a player not on the ice are left as they are.
TEST_F(SkatingOnBank, TheDropEndsTheGlidesHeldSinceThePlacement) {
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        AI_OnIce().current[i] = -1;
    AI_OnIce().current[0] = 3;
    AI_OnIce().current[1] = 5;
    AI_GetObject(3)->PlayAnim(380, 0x10, 1.0f, 0.0f, -1.0f, nullptr, nullptr);
    AI_GetObject(5)->PlayAnim(45, 0, 1.0f, 0.0f, -1.0f, nullptr, nullptr);
    AI_GetObject(6)->PlayAnim(380, 0x10, 1.0f, 0.0f, -1.0f, nullptr, nullptr);
    for (int h : {3, 5, 6})
        ASSERT_EQ(Machine(h).current, CPlayAnimState::Get()) << h;
    COACH_FinishFaceoff();
    EXPECT_TRUE(Machine(3).current == CGlideState::Get() ||
                Machine(3).current == CPivotState::Get());
    EXPECT_EQ(Machine(5).current, CPlayAnimState::Get());
    EXPECT_EQ(Machine(6).current, CPlayAnimState::Get());
}

TEST_F(SkatingOnBank, ASprintStrideTakesOverOnTheSameFoot) {
    CAIStateMachine& m = Skating(4, 35, 2);
    ASSERT_EQ(Current(4).id, 35);
    TickTo(4, 13.0f);
    ASSERT_GE(Current(4).frame, 13.0f);
    ASSERT_LT(Current(4).frame, 14.0f);
    Order(4).speedClass = 3;
    m.Update();
    EXPECT_EQ(Current(4).id, 39);
    EXPECT_FLOAT_EQ(Current(4).frame, 12.0f); // 39's contact 11, plus one
    // Between contacts the stride goes on.
    Tick(4);
    Order(4).speedClass = 2;
    m.Update();
    EXPECT_EQ(Current(4).id, 39);
}

TEST_F(SkatingOnBank, AReversalStridePlaysWithALongBlendAndChainsOnListA) {
    CAIStateMachine& m = Skating(5, 35, 2);
    LOCO_SetTurnMode(5, 3);
    m.Update();
    EXPECT_EQ(Current(5).id, 450);
    EXPECT_FLOAT_EQ(m.currentBlend, 9.0f);
    EXPECT_EQ(LOCO_GetTurnMode(5), 0);
    // Within the blend of its end, 35 starts at its list-A contact plus one.
    int ticks = 0;
    while (Current(5).id == 450 && ticks++ < 40) {
        Tick(5);
        m.Update();
    }
    EXPECT_EQ(Current(5).id, 35);
    EXPECT_FLOAT_EQ(Current(5).frame, 14.0f);
}

TEST_F(SkatingOnBank, APersonsSkaterStopsOnlyAfterFiveFastTicks) {
    AI_GetObject(7)->controller = 0;
    CAIStateMachine& m = Skating(7, 35, 2); // entered from the glide
    for (int i = 0; i < 4; ++i) {
        m.Update();
        Tick(7);
    }
    EXPECT_EQ(CSkateState::Get()->FastTicks(7), 4);
    Order(7).speedClass = 0;
    m.Update(); // the fifth fast tick: ready, a stop is asked
    Tick(7);
    m.Update();
    EXPECT_EQ(m.current, CBrakeState::Get());
    const std::int32_t stop = Current(7).id; // the mid-speed stops at 35
    EXPECT_TRUE(stop >= 398 && stop <= 401) << stop;
    AI_GetObject(7)->controller = -1;
}

TEST_F(SkatingOnBank, ABackStartEntersSlowSkatingAtOnceOnlyAtFrameSeventeen) {
    struct Case {
        float frame;
        bool atOnce;
    };
    const Case cases[] = {{17.0f, true}, {16.0f, false}};
    for (const Case& c : cases) {
        CAIStateMachine& m = Machine(5);
        Put(5, 10.0f);
        Order(5).SetTarget(0, 0, 2000);
        Order(5).speedClass = 2;
        Order(5).facingMode = 1;
        Order(5).arrivalLatch = 0;
        m.turnAngle = CAngle(0.0f);
        m.ChangeState(CBackStartState::Get());
        const std::int32_t id = Current(5).id;
        ASSERT_TRUE(id == 595 || id == 596) << id;
        TickTo(5, c.frame);
        ASSERT_EQ(static_cast<int>(Current(5).frame), static_cast<int>(c.frame));
        m.turnAngle = CAngle(0.0f);
        m.requested = nullptr;
        CBackStartState::Get()->Update(m);
        EXPECT_EQ(m.current == CSlowSkateState::Get(), c.atOnce) << c.frame;
        EXPECT_EQ(m.requested == CSlowSkateState::Get(), !c.atOnce) << c.frame;
        m.requested = nullptr;
        m.ChangeState(CGlideState::Get());
    }
}

TEST_F(SkatingOnBank, AGoalieKeepsHisSkatingFrameBetween604And605) {
    const int g = AI_GetGoalie(0, 0)->handle;
    CAIStateMachine& m = Machine(g);
    Put(g, 5.0f);
    Order(g).SetTarget(0, 0, 2000);
    Order(g).speedClass = 2;
    m.ChangeState(CGoalieSkateState::Get());
    ASSERT_EQ(Current(g).id, 605);
    TickTo(g, 7.0f);
    const float frame = Current(g).frame;
    ASSERT_GE(frame, 7.0f);
    Motion::GiveCarrier(g);
    m.Update();
    EXPECT_EQ(Current(g).id, 604);
    EXPECT_FLOAT_EQ(Current(g).frame, frame);
    Motion::GiveCarrier(-1);
}

} // namespace

namespace {

TEST_F(SkatingOnBank, TheRefereesGlideStartsHisHandAnimations) {
    ASSERT_TRUE(InitBodyPartSkeletons(nullptr, "gamedata/lhandsk.o", "gamedata/rhandsk.o", false));
    ASSERT_TRUE(LoadHandAnimBanks("gamedata/handanim.o", "gamedata/handanim.map"));
    InitBodyAnimParts(kPlayerRequests, &clockA, &clockB);
    const int referee = AI_HANDLE_REFEREE;
    for (int hand = 0; hand < 2; ++hand)
        ASSERT_EQ(BODYPART_GetHandRequest(referee, hand)->active, nullptr);
    Put(4, 0);
    Machine(4).ChangeState(CGlideState::Get()); // a skater's glide leaves his hands
    Put(referee, 0);
    Machine(referee).ChangeState(CGlideState::Get());
    EXPECT_EQ(Current(referee).id, 402);
    for (int hand = 0; hand < 2; ++hand) {
        EXPECT_NE(BODYPART_GetHandRequest(referee, hand)->active, nullptr) << hand;
        EXPECT_EQ(BODYPART_GetHandRequest(4, hand)->active, nullptr) << hand;
    }
    BODYPART_ReleaseAnimParts();
    ReleaseHandAnimBanks();
    BODYPART_ReleaseSkeletons();
}

} // namespace

namespace {

TEST_F(SkatingOnBank, AComputerSkaterReachesPointsAheadBesideAndBehindOnRealClips) {
    struct Case {
        float x, z;
    };
    const Case cases[] = {{0, 2000}, {2000, 0}, {0, -2000}};
    const int h = 12;
    for (const Case& c : cases) {
        Put(h, 0);
        Motion::PutPuck(-3000, -3000);
        AI_GetObject(h)->controller = -1;
        CTactician& order = Order(h);
        order.speedClass = 2;
        order.topSpeed = 35;
        order.acceleration = 1;
        order.arriveMode = 1;
        CAIStateMachine& m = Machine(h);
        m.ChangeState(CGlideState::Get());
        std::vector<CAIState*> trace{m.current};
        int ticks = -1;
        for (int tick = 1; tick <= 600 && ticks < 0; ++tick) {
            order.SetTarget(c.x, 0, c.z); // re-issued each tick, as the dispatch does
            if (order.HasArrived()) {
                ticks = tick;
                break;
            }
            m.Update();
            m.Move();
            Tick(h);
            if (trace.back() != m.current)
                trace.push_back(m.current);
        }
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
        EXPECT_GT(ticks, 0);
        EXPECT_LT(ticks, 300);
        const bool skated =
            std::find(trace.begin(), trace.end(), CSkateState::Get()) != trace.end() ||
            std::find(trace.begin(), trace.end(), CSlowSkateState::Get()) != trace.end();
        EXPECT_TRUE(skated);
        EXPECT_TRUE(Current(h).has); // the states played clips all the way
        for (int i = 0; i < 3; ++i) {
            m.Update();
            m.Move();
            Tick(h);
        }
        EXPECT_NE(m.current, CBrakeState::Get());
    }
}

} // namespace
