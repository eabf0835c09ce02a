#include "cmn/ai/team/offence/cpass.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/events/eventids.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/ctrlplayer.h"
#include "cmn/ai/team/offence/cshoot.h"
#include "lib/platform/math/trig.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Both teams dressed with their sides; team 0 attacks +z. The puck has its
// trajectory; team 0's centre 3 is the passer at (0, 0) facing +z.
class Passes : public ::testing::Test {
protected:
    void SetUp() override {
        world.DressLineups();
        AI_ClearAllControl();
        NET_Get(44)->position[2] = -4166;
        NET_Get(45)->position[2] = 4166;
        AI_AssignSides();
        for (int team = 0; team < 2; ++team)
            COACH_Get(team)->UpdateSides();
        for (int h : {0, 1, 2, 3, 4, 18, 20, 21, 22, 23, 24, 38}) {
            SKATER_Get(h)->status = 2;
            AIOBJ_Get(h)->shown = 1;
            world.Place(h, 3000.0f + 100.0f * static_cast<float>(h), 0);
        }
        attack = static_cast<tThinkingBiped*>(AIOBJ_Get(3))->attacksPositive ? 1.0f : -1.0f;
        for (int h = 0; h < 40; ++h)
            AIOBJ_Get(h)->facing = attack > 0 ? 0.0f : kAnglePi;
        AITuning& t = AI_GetTuning();
        t.passspeed = 100;
        t.saucerpassspeed = 74;
        SHOT_ResetRecords();
        AI_GetPuck()->trajectory = &traj;
        passer = AIOBJ_Get(3);
        SKATER_Get(3)->current[6] = 80;
        world.Place(3, 0, 0);
        PuckAt(0, 0);
        Relist();
    }
    void TearDown() override {
        AI_GetPuck()->trajectory = nullptr;
        SHOT_ResetRecords();
    }
    void Relist() {
        for (int team = 0; team < 2; ++team)
            COACH_Get(team)->UpdateSides();
    }
    // (x, depth) in team 0's attack frame.
    void Put(int h, float x, float depth) { world.Place(h, attack * x, attack * depth); }
    void PuckAt(float x, float depth) {
        traj.SetPosition3(attack * x, 6, attack * depth);
        world.PlacePuck(attack * x, attack * depth, 6);
    }
    void Free(CAIObject* a) { AI_GetControlRecord(a->handle)->actionKind = 0; }
    float AngleOf(CAngle a) const { return a.value; }
    // The direction (x, depth) in the attack frame as a rink angle.
    CAngle Towards(float dx, float ddepth) const {
        return CAngle(MATH_atan2(attack * dx, attack * ddepth));
    }

    FakeAIWorld world;
    CPuckTrajectory traj{46, nullptr};
    CAIObject* passer = nullptr;
    float attack = 1.0f;
};

TEST_F(Passes, SpeedsByStrengthKindAndRating) {
    Put(1, 0, 600); // inside the near-receiver ring
    Relist();
    const struct {
        int passer;
        std::int32_t strength, kind;
        bool receiver;
        std::int16_t speed;
    } cases[] = {
        {3, 2310, PASS_FLAT, false, 96},  // 100 x (0.8 + 0.2 x 0.8)
        {3, 2310, PASS_FLAT, true, 115},  // x 1.2 for a receiver 600 away
        {3, 2310, PASS_LIFTED, true, 71}, // 74 x 0.96, no ring bonus
        {3, 4000, PASS_FLAT, false, 154}, // (75 x 4000 / 4950 + 100) x 0.96
        {3, 5000, PASS_FLAT, false, 168}, // (75 + 100) x 0.96
        {3, 0, PASS_DROP, false, 0},      {18, 5000, PASS_FLAT, false, 166}, // a goalie's 0.95
    };
    for (const auto& c : cases) {
        CAIObject* p = AIOBJ_Get(c.passer);
        Free(p);
        static_cast<tGoalie*>(AIOBJ_Get(18))->goalieFlags = 0;
        ASSERT_TRUE(
            PASS_Start(p, CAngle(0.0f), c.strength, c.kind, c.receiver ? AIOBJ_Get(1) : nullptr));
        EXPECT_EQ(PASS_GetCurrent().speed, c.speed) << c.strength << " kind " << c.kind;
        EXPECT_EQ(PASS_GetCurrent().actor, c.passer);
        EXPECT_EQ(PASS_GetCurrent().actionClass, 4);
    }
    // An action under way refuses the next pass and changes nothing.
    Free(passer);
    ASSERT_TRUE(PASS_Start(passer, CAngle(0.0f), 2310, PASS_FLAT, nullptr));
    EXPECT_EQ(AI_GetControlRecord(3)->actionKind, 1);
    EXPECT_EQ(passer->anim.request.anim, PASS_GetAnim(PASS_GetCurrent().animEntry).anim);
    EXPECT_FALSE(PASS_Start(passer, CAngle(1.0f), 5000, PASS_LIFTED, nullptr));
    EXPECT_EQ(PASS_GetCurrent().speed, 96);
    // A goalie handling the puck (flags 1 or 4) refuses.
    static_cast<tGoalie*>(AIOBJ_Get(18))->goalieFlags = 0x04;
    EXPECT_FALSE(PASS_Start(AIOBJ_Get(18), CAngle(0.0f), 2310, PASS_FLAT, nullptr));
}

TEST_F(Passes, HardPassesGoUnledAndWildOnesAreTurned) {
    Put(1, 0, 600);
    Relist();
    ASSERT_TRUE(PASS_Start(passer, CAngle(1.0f), 5000, PASS_FLAT, AIOBJ_Get(1)));
    EXPECT_EQ(PASS_GetCurrent().receiver, -1) << "no lead at full strength";
    EXPECT_FLOAT_EQ(PASS_GetCurrent().passDirection.value, 1.0f);
    for (int round = 0; round < 6; ++round) {
        Free(passer);
        const std::int32_t r1 = PeekMatchRandom(10, 0), r2 = PeekMatchRandom(10, 1);
        ASSERT_TRUE(PASS_Start(passer, CAngle(1.0f), 6400, PASS_FLAT, nullptr));
        const float turn = static_cast<float>(10 + r2) * kAngleDegree * (r1 < 5 ? -1.0f : 1.0f);
        EXPECT_NEAR(PASS_GetCurrent().passDirection.value, 1.0f + turn, 1e-5f) << round;
        EXPECT_EQ(PASS_GetCurrent().speed, 168);
    }
}

TEST_F(Passes, AGoaliesPassAcrossHisOwnNetIsTurnedBesideThePost) {
    CAIObject* g = AIOBJ_Get(18);
    const float line = AIARENA_Get().goalline;
    // The goalie's own goal line lies at -line in team 0's frame.
    PuckAt(-100, -line + 176);
    ShotRecord& rec = PASS_GetCurrent();
    rec.actor = 18;
    rec.kind = PASS_FLAT;
    rec.speed = 100;
    rec.receiver = -1;
    rec.passDirection = Towards(150, -176); // to (50, -line): inside the mouth
    PASS_LaunchPuck(g);
    const CFVector3 v = traj.velocity;
    const CAngle want = Towards(192 + 100, -176);
    EXPECT_NEAR(CAngle(MATH_atan2(v.x, v.z)).value, want.value, 1e-4f);
    EXPECT_NEAR(MATH_length2d(v.x, v.z), 100.0f, 1e-3f);
    // Well wide of the post it is left alone.
    rec.passDirection = Towards(600, -176);
    PASS_LaunchPuck(g);
    EXPECT_NEAR(CAngle(MATH_atan2(traj.velocity.x, traj.velocity.z)).value,
                Towards(600, -176).value, 1e-4f);
}

TEST_F(Passes, ToPlayerLiftsOverOpponentsByDistanceAndMask) {
    CPlayerRole* pr = ROLE_Get(3);
    CPlayerRole* rr = ROLE_Get(1);
    const struct {
        float distance;
        std::uint8_t passerNear, passerFar, receiverNear, receiverFar;
        std::int32_t kind;
    } cases[] = {
        {1100, 0, 0x01, 0, 0, PASS_LIFTED}, // the passer's far mask holds the direction
        {1000, 0, 0x01, 0, 0, PASS_FLAT},   // too close for the far mask
        {1000, 0x01, 0, 0, 0, PASS_LIFTED}, // the near mask lifts at any distance
        {1100, 0, 0, 0x10, 0, PASS_LIFTED}, // the receiver's near mask towards the passer
        {1100, 0, 0, 0, 0x10, PASS_FLAT},   // his far mask only beyond 1267.2
        {1300, 0, 0, 0, 0x10, PASS_LIFTED}, {1300, 0, 0, 0, 0, PASS_FLAT},
    };
    for (const auto& c : cases) {
        Put(1, 0, c.distance);
        Relist();
        pr->nearOctants = c.passerNear;
        pr->farOctants = c.passerFar;
        rr->nearOctants = c.receiverNear;
        rr->farOctants = c.receiverFar;
        Free(passer);
        ASSERT_TRUE(PASS_ToPlayer(passer, AIOBJ_Get(1)));
        EXPECT_EQ(PASS_GetCurrent().kind, c.kind) << c.distance;
    }
    // Strength from the distance, within 2310..4950: 1300 gives 2011 -> 2310.
    EXPECT_EQ(PASS_GetCurrent().speed, 96);
}

TEST_F(Passes, ADropPassGoesBackwardsToAMateFacingThePasser) {
    SKATER_Get(3)->speed = 40;
    Put(3, 0, 1000);
    PuckAt(0, 1000);
    Put(1, 0, 600); // behind him, facing him
    AIOBJ_Get(1)->facing = attack > 0 ? 0.0f : kAnglePi;
    Relist();
    RULES().attackFrame = 0;
    AI_SetPuckCarrier(SKATER_Get(3));
    AI_UpdatePuckFrames();
    const float* frame = AI_GetAttackFrame();
    ASSERT_NE(frame, nullptr);
    if (!(frame[1] > 0)) {
        RULES().attackFrame = 1;
        frame = AI_GetAttackFrame();
    }
    ASSERT_GT(frame[1], 0);
    ASSERT_TRUE(PASS_ToPlayer(passer, AIOBJ_Get(1)));
    EXPECT_EQ(PASS_GetCurrent().kind, PASS_DROP);
    EXPECT_EQ(PASS_GetCurrent().receiver, -1);
    EXPECT_EQ(passer->anim.request.anim, 244);
    // Slow, he passes to him.
    Free(passer);
    SKATER_Get(3)->speed = 20;
    AI_TakeRecordPlacement(AIOBJ_Get(3)); // the records lead
    ASSERT_TRUE(PASS_ToPlayer(passer, AIOBJ_Get(1)));
    EXPECT_NE(PASS_GetCurrent().kind, PASS_DROP);
}

TEST_F(Passes, TheLeadMeetsAMovingReceiverOrFallsBack) {
    // Receiver 1000 ahead, skating across at 10 per tick, far from the net.
    Put(1, 0, -2000);
    PuckAt(0, -3000);
    AIOBJ_Get(1)->facing = Towards(1, 0).value;
    SKATER_Get(1)->heading = Towards(1, 0).value;
    SKATER_Get(1)->speed = 10;
    const CAngle straight = Towards(0, 1);
    const CAngle led = PASS_LeadAngle(100, straight, AIOBJ_Get(1), true);
    // Led ahead of him in x: between straight and 45 degrees off.
    const float off = CAngle::Magnitude(led - straight);
    EXPECT_GT(off, 0.1f);
    EXPECT_LT(off, kAnglePi / 4);
    // A pass that never catches him falls back to the given direction.
    const CAngle fallback(2.0f);
    EXPECT_EQ(PASS_LeadAngle(0, fallback, AIOBJ_Get(1), true).value, 2.0f);
    EXPECT_EQ(PASS_LeadAngle(100, fallback, nullptr, true).value, 2.0f);
}

TEST_F(Passes, TheTakerClosesThePassWithItsEvent) {
    // A lifted pass from 3 to 1, released: its record and its open ending.
    auto pending = [] {
        ShotRecord& rec = PASS_GetCurrent();
        rec.actor = 3;
        rec.receiver = 1;
        rec.kind = PASS_LIFTED;
        PASS_GetEnding() = PassEnding{3, 1, PASS_LIFTED};
    };
    PuckAt(10, 20);
    traj.SetSpeed(0);
    RULES().possessionTeam = 0;
    RULES().possessionCoach = 1;
    RULES().previouscarrier = 2;
    PASS_OnPuckTaken(AIOBJ_Get(4)); // no pass: event 34
    auto e34 = world.recorder.Of(EV_PLAYER_SOUND);
    ASSERT_EQ(e34.size(), 1u);
    EXPECT_EQ(e34[0]->args, (std::vector<std::int32_t>{4, 0, 1, 2}));

    pending();
    PASS_OnPuckTaken(AIOBJ_Get(2)); // a mate of the receiver
    auto e29 = world.recorder.Of(EV_PASS_RECEIVED);
    ASSERT_EQ(e29.size(), 1u);
    PassReceivedEvent got;
    ASSERT_EQ(e29[0]->payload.size(), sizeof got);
    std::memcpy(&got, e29[0]->payload.data(), sizeof got);
    EXPECT_EQ(got.goaliePasser, 0);
    EXPECT_EQ(got.lifted, 1);
    EXPECT_EQ(got.team, 0);
    EXPECT_EQ(got.taker, 2);
    EXPECT_EQ(got.passer, 3);
    // Packed fields are copied out before they are compared.
    const std::int32_t mph = got.mph;
    const float x = got.position[0], z = got.position[2];
    EXPECT_EQ(mph, 0);
    EXPECT_FLOAT_EQ(x, attack * 10);
    EXPECT_FLOAT_EQ(z, attack * 20);
    EXPECT_EQ(PASS_GetCurrent().receiver, -1);
    EXPECT_EQ(PASS_GetCurrent().actor, -1);

    pending();
    PASS_OnPuckTaken(AIOBJ_Get(22)); // intercepted
    auto e31 = world.recorder.Of(EV_PASS_INTERCEPTED);
    ASSERT_EQ(e31.size(), 1u);
    EXPECT_EQ(e31[0]->args, (std::vector<std::int32_t>{22, 3, -1, -1}));
    EXPECT_FALSE(PASS_HasReceiver());

    pending();
    PASS_OnPuckEvent(4, AIOBJ_Get(22)); // lost
    auto e30 = world.recorder.Of(EV_PASS_LOST);
    ASSERT_EQ(e30.size(), 1u);
    const std::vector<std::uint8_t> lost = {0, 3, 0, 22, 0};
    EXPECT_EQ(e30[0]->payload, lost);
    PASS_OnPuckEvent(4, AIOBJ_Get(22)); // no pass left: event 34
    EXPECT_EQ(world.recorder.Of(EV_PLAYER_SOUND).size(), 2u);
    pending();
    const std::size_t before = world.recorder.events.size();
    PASS_OnPuckEvent(2, nullptr);
    EXPECT_EQ(world.recorder.events.size(), before);
    EXPECT_EQ(PASS_GetCurrent().actor, -1);
}

TEST_F(Passes, AQuickPassFindsItsMateByDirectionAndLeavesAtOnce) {
    Put(1, 500, 500);   // 45 degrees to his right
    Put(2, -500, 2000); // further, 14 degrees to the left
    Relist();
    AI_GetPuck()->SetOwnerHandle(3);
    PuckAt(0, 30);
    AI_GetTuning().passassist = 0;
    EXPECT_EQ(PLAYERCTL_FindMateInDirection(passer, Towards(1, 1), false), nullptr)
        << "no steps without the pass assist";
    EXPECT_EQ(PLAYERCTL_FindMateInDirection(passer, Towards(0, 1), true), AIOBJ_Get(2))
        << "the nearest within the first cone that holds one";
    ASSERT_TRUE(PASS_Quick(passer, Towards(1, 1), 1));
    const ShotRecord& rec = PASS_GetCurrent();
    EXPECT_EQ(rec.receiver, 1);
    EXPECT_EQ(rec.kind, PASS_FLAT);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, -1);
    EXPECT_EQ(AI_GetPuck()->possessionCode, 5);
    EXPECT_EQ(SKATER_Get(1)->ownLineup->puckChaser, SKATER_Get(1));
    EXPECT_GT(traj.speed, 0.0f);
    auto e56 = world.recorder.Of(EV_PASS);
    ASSERT_EQ(e56.size(), 1u);
    PassEvent got;
    std::memcpy(&got, e56[0]->payload.data(), sizeof got);
    const std::uint16_t from = got.passer, to = got.receiver;
    const std::int16_t z = got.z;
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 1);
    EXPECT_EQ(z, static_cast<std::int16_t>(attack * 30));
}

TEST(NetOutlines, SegmentsAgainstTheNetAndTheGoalie) {
    const struct {
        float x0, z0, x1, z1;
        int end;
        bool hits;
    } cases[] = {
        {0, 3800, 0, 4600, 1, true},                                            // through the net
        {-400, 3800, -400, 4600, 1, false}, {0, -3800, 0, -4600, -1, true},     // the other end
        {0, -3800, 0, -4600, 1, false},     {-260, 3800, -260, 4100, 1, false}, // beside the post
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIARENA_SegmentHitsNet(CFVector3(c.x0, 0, c.z0), CFVector3(c.x1, 0, c.z1), c.end,
                                         false, nullptr),
                  c.hits)
            << c.x0 << " " << c.z0;
    // A goalie out beside that post closes the gap: left of the actor he is
    // the last point, right of him the first.
    AINetOutline o = AIARENA_NetOutline(1);
    AIARENA_AddGoalieToOutline(&o, -300, 3900, 0);
    EXPECT_EQ(o.last, 7);
    EXPECT_TRUE(
        AIARENA_SegmentHitsNet(CFVector3(-260, 0, 3800), CFVector3(-260, 0, 4100), 1, true, &o));
    AINetOutline right = AIARENA_NetOutline(1);
    AIARENA_AddGoalieToOutline(&right, 300, 3900, 0);
    EXPECT_EQ(right.first, 0);
    EXPECT_TRUE(
        AIARENA_SegmentHitsNet(CFVector3(260, 0, 3800), CFVector3(260, 0, 4100), 1, true, &right));
}

} // namespace
