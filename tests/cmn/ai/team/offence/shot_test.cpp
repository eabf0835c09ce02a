/*
 * Follows a shot from the choice of its kind, direction and lift to its release and the events it
 * sends. Tests of the single steps fill in the shooter's role and the current shot record and call
 * one function. The release tests hang a trajectory on the puck, make the shooter its owner and
 * call SHOT_Take, then read the shot record, the trajectory and the recorded events. The shot
 * record, tuning and puck are shared between tests, so the fixture resets or restores them on both
 * sides of a test.
 */
#include "cmn/ai/team/offence/shot.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/shotevent.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/goalie/goalieshot.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

class Shots : public ::testing::Test {
protected:
    // The recorder is cleared after the objects are set up, so the tests count their own events.
    // The tuning is saved before it is changed. The shot lines all get the same figures, which
    // keeps results independent of the line picked.
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        AI_ResetControlRecords(); // they outlive the actors of earlier matches
        SHOT_ResetRecords();
        world.recorder.Clear();
        shooter = AI_GetSkater(0, 4);
        shooter->controller = -1;
        saved = AI_GetTuning();
        AI_GetTuning().dumpspeed = 0.92f;
        AI_GetTuning().dumpheight = 15.0f;
        AI_GetTuning().softdumpheight = 1.3f;
        for (ShotLine& line : ROLE_Get(shooter->handle)->shotLines)
            line = {0.0f, 80.0f, {0, 0}};
    }
    // The trajectory is a local of the test body and is gone by now, so the puck's pointer to it
    // is dropped before the objects are destroyed.
    void TearDown() override {
        AI_GetTuning() = saved;
        AI_GetPuck()->trajectory = nullptr;
        SHOT_ResetRecords();
        AI_DestroyObjects();
    }
    // Sets the role's depth apart from the position in the world, because the kind of shot and its
    // lift are judged by posZ.
    void At(CAIObject* a, float x, float z, float posZ) {
        world.Place(a->handle, x, z);
        ROLE_Get(a->handle)->posZ = posZ;
    }
    FakeAIWorld world;
    AITuning saved;
    tSkater* shooter = nullptr;
};

// The cases sit on both sides of the limits: kind 1 from 1077 up, kind 2 down to -240, kind 3 down
// to -4175, and kind 2 again from -4176, the shooter's own goal line.
TEST_F(Shots, PositionDecidesTheKind) {
    const struct {
        float posZ;
        std::int32_t kind;
    } cases[] = {{1100, 1}, {1077, 1},  {1076, 2},  {500, 2},   {-240, 2},
                 {-241, 3}, {-1000, 3}, {-4175, 3}, {-4176, 2}, {-4300, 2}};
    for (const auto& c : cases) {
        ROLE_Get(shooter->handle)->posZ = c.posZ;
        EXPECT_EQ(SHOT_ClassifyPosition(shooter), c.kind) << c.posZ;
    }
}

TEST_F(Shots, DumpTargetsDrawOnceAndGoStraightFromBehindTheOwnGoalLine) {
    shooter->facing = 0;
    shooter->attacksPositive = 1;
    At(shooter, 100, -4300, -4300);
    std::uint32_t calls = AIUTIL_GetRandomCalls();
    EXPECT_EQ(SHOT_ChooseDumpTarget(shooter), 0);
    // The random number is drawn even here, where the answer is straight ahead regardless.
    EXPECT_EQ(AIUTIL_GetRandomCalls(), calls + 1);
    // From the right of the centre the dump aims at the goal line 336 to his
    // side: straight up the ice from x 336.
    At(shooter, 336, 0, 0);
    EXPECT_EQ(SHOT_ChooseDumpTarget(shooter), 0);
    At(shooter, -2000, 3000, 3000); // far left, close to the goal line: turned right
    // Octant 1. The goal line is 1176 ahead and the aim at least 1664 to the side, about 55
    // degrees, inside the octant from 22.5 to 67.5.
    EXPECT_EQ(SHOT_ChooseDumpTarget(shooter), 1);
    shooter->attacksPositive = 0; // the other end's goal line lies behind him
    // The goal line is now 7176 behind him, which outweighs the sideways distance: octant 4,
    // straight back.
    EXPECT_EQ(SHOT_ChooseDumpTarget(shooter), 4);
}

TEST_F(Shots, DumpAnglesKeepOutOfTheSidewaysSectors) {
    // A computer's dump at 30 degrees gains 15 + r degrees.
    for (int i = 0; i < 20; ++i) {
        // The extra r is drawn anew at each call, so twenty calls check the range from 30 + 15 to
        // 30 + 15 + 4.
        const float out = SHOT_AdjustDumpAngle(shooter, CAngle(30 * kDeg)).value / kDeg;
        EXPECT_GE(out, 45 - 0.01f);
        EXPECT_LE(out, 49 + 0.01f);
    }
    // A person's dump at 90 degrees is pushed to a sector edge by his end, with no draw.
    shooter->controller = 0;
    const std::uint32_t calls = AIUTIL_GetRandomCalls();
    shooter->attacksPositive = 0;
    // The edge chosen is the one that sends the puck towards the attacked end: 120 degrees when
    // that is -z, 60 or 300 when it is +z. An angle outside the sectors, such as 10, is left as it
    // is.
    EXPECT_NEAR(SHOT_AdjustDumpAngle(shooter, CAngle(90 * kDeg)).value / kDeg, 120, 0.01f);
    shooter->attacksPositive = 1;
    EXPECT_NEAR(SHOT_AdjustDumpAngle(shooter, CAngle(90 * kDeg)).value / kDeg, 60, 0.01f);
    EXPECT_NEAR(SHOT_AdjustDumpAngle(shooter, CAngle(270 * kDeg)).value / kDeg, 300, 0.01f);
    EXPECT_NEAR(SHOT_AdjustDumpAngle(shooter, CAngle(10 * kDeg)).value / kDeg, 10, 0.01f);
    EXPECT_EQ(AIUTIL_GetRandomCalls(), calls);
}

TEST_F(Shots, LiftOfClassesAndTheOwnHalfLimit) {
    // SHOT_ComputeLift takes the shooter and the direction from the current shot record, so both
    // are filled in first.
    ShotRecord& shot = SHOT_GetCurrent();
    shot.actor = shooter->handle;
    shot.direction = CAngle(0.0f);
    ROLE_Get(shooter->handle)->posZ = 1000;
    // Standing still with no carrier: 0.85 and 0.8 of the table's lift.
    const float base = 0.85f * 0.8f / SHOT_MPH_PER_UNIT;
    // The first argument is the power class, the second the kind. In mph: 15 * 0.68 = 10.2, class
    // 2 with 13.5 * 0.68 = 9.18, and kind 3 with the further 1.3, 13.26. The results are cut to
    // whole units.
    EXPECT_EQ(SHOT_ComputeLift(1, 2), static_cast<std::int16_t>(15.0f * base));
    EXPECT_EQ(SHOT_ComputeLift(2, 2), static_cast<std::int16_t>(13.5f * base));
    EXPECT_EQ(SHOT_ComputeLift(3, 3), static_cast<std::int16_t>(15.0f * 1.3f * base));
    // A clear from -1000 towards the boards keeps 0.3 of its lift, at most 6 mph.
    ROLE_Get(shooter->handle)->posZ = -1000;
    shot.direction = CAngle(90 * kDeg);
    // 13.26 * 0.3 is about 4 mph, still below the limit of 6.
    EXPECT_EQ(SHOT_ComputeLift(1, 3),
              static_cast<std::int16_t>(15.0f * 1.3f * 0.68f * 0.3f / SHOT_MPH_PER_UNIT));
    AI_GetTuning().dumpheight = 40.0f;
    // With a table lift of 40 the same sum gives about 10.6 mph, so the limit takes over.
    EXPECT_EQ(SHOT_ComputeLift(1, 3), static_cast<std::int16_t>(6.0f / SHOT_MPH_PER_UNIT));
    shot.direction = CAngle(30 * kDeg); // the sector's bound itself is outside it
    EXPECT_GT(SHOT_ComputeLift(1, 3), static_cast<std::int16_t>(6.0f / SHOT_MPH_PER_UNIT));
}

TEST_F(Shots, TakingAPreparedDumpLaunchesThePuckAndTellsTheReactions) {
    CPuckTrajectory traj(46, nullptr);
    AI_GetPuck()->trajectory = &traj;
    At(shooter, 100, 300, 300);
    AI_GetPuck()->SetOwnerHandle(shooter->handle);
    shooter->facing = 0;
    shooter->attacksPositive = 1;
    shooter->skaterFlags = 2;
    shooter->shotDirOctant = 0;
    SHOT_Take(shooter, 2, 5.0f);
    const ShotRecord& shot = SHOT_GetCurrent();
    // The flag and the octant were set before the shot and must come through it unchanged.
    EXPECT_EQ(shooter->skaterFlags, 2u);
    EXPECT_EQ(shooter->shotDirOctant, 0);
    EXPECT_EQ(shooter->control->actionKind, 1);
    EXPECT_EQ(AI_GetPuck()->ownerHandle, -1);
    EXPECT_EQ(shot.flags, SHOT_FLAG_RELEASED); // a dump is never an active shot
    EXPECT_GT(traj.speed, 0.0f);
    EXPECT_GT(traj.velocity.y, 0.0f);
    const auto dumps = world.recorder.Of(EV_PUCK_IMPACT);
    ASSERT_EQ(dumps.size(), 1u);
    ShotEventRecord r;
    ASSERT_EQ(dumps[0]->payload.size(), sizeof r);
    std::memcpy(&r, dumps[0]->payload.data(), sizeof r);
    EXPECT_EQ(r.one, 1);
    EXPECT_EQ(r.goalieShooter, 0);
    EXPECT_EQ(r.powerClass, 2);
    EXPECT_EQ(r.powerClass32, 2);
    EXPECT_EQ(r.shooter, shooter->handle);
    EXPECT_EQ(r.speed, shot.speed);
    // The record is sent as raw bytes, so its padding has to be zero too.
    EXPECT_EQ(r.pad[0] | r.pad[1], 0);
    EXPECT_FLOAT_EQ(r.shooterPosition[2], 300.0f);
    // A dump is announced as an impact; the contact event belongs to shots on net.
    EXPECT_TRUE(world.recorder.Of(EV_PUCK_CONTACT).empty());
}

TEST_F(Shots, AGoalieCloseToThePuckCatchesAShotOnNet) {
    Coach* other = COACH_Get(1);
    tGoalie* g = AI_GetGoalie(1, 0);
    other->goalieInNet = SKATER_Get(g->handle);
    CPuckTrajectory traj(46, nullptr);
    AI_GetPuck()->trajectory = &traj;
    // One distance on each side of the goalie's reach of 128: at 100 he holds the puck and the
    // shot is over, at 130 the puck flies.
    for (const float d : {100.0f, 130.0f}) {
        SHOT_ResetRecords();
        world.recorder.Clear();
        At(shooter, 0, 3500, 3500);
        world.Place(g->handle, 0, 3500 + d);
        world.PlacePuck(0, 3500);
        // Leaves the goalie free to take the puck at once.
        g->pickupDelay = 0;
        AI_GetPuck()->SetOwnerHandle(shooter->handle);
        shooter->skaterFlags = 1;
        SHOT_Take(shooter, 1, 5.0f);
        if (d < 128) {
            EXPECT_EQ(AI_GetPuck()->ownerHandle, g->handle);
            EXPECT_FALSE(SHOT_IsActive());
        } else {
            EXPECT_EQ(AI_GetPuck()->ownerHandle, -1);
            EXPECT_TRUE(SHOT_IsActive());
            EXPECT_GT(traj.speed, 0.0f);
        }
        // The shot-on-net event comes either way, from the shooter.
        const auto onNet = world.recorder.Of(EV_PUCK_CONTACT);
        ASSERT_EQ(onNet.size(), 1u) << d;
        ShotEventRecord r;
        std::memcpy(&r, onNet[0]->payload.data(), sizeof r);
        EXPECT_EQ(r.shooter, shooter->handle);
        // The kept copy of the last event must match the sent one byte for byte.
        EXPECT_EQ(0, std::memcmp(EVENT_GetLast57(), onNet[0]->payload.data(), sizeof r));
    }
}

TEST_F(Shots, AShotOnNetFliesAtTheZoneTheGoalieLogicDecides) {
    // A person who chooses zones aims at a top corner; with the net empty
    // the shot goes at the (mirrored) zone or its neighbour, or wide, never
    // at the middle of the goal line.
    const std::uint32_t savedSide = g_GameData.sideSettings[shooter->team];
    // This bit of the side's settings lets a person choose the zone he aims at.
    g_GameData.sideSettings[shooter->team] |= 0x400u;
    shooter->controller = 0;
    shooter->attacksPositive = 1;
    CPuckTrajectory traj(46, nullptr);
    AI_GetPuck()->trajectory = &traj;
    int onTarget = 0;
    for (std::uint32_t seed = 1; seed < 20; ++seed) {
        // The multiplication wraps at 32 bits and spreads the small seeds over the range, giving
        // each round other draws.
        MATCH().randomstate = seed * 2654435761u;
        SHOT_ResetRecords();
        At(shooter, 0, 3000, 3000);
        world.PlacePuck(0, 3000);
        AI_GetPuck()->SetOwnerHandle(shooter->handle);
        shooter->shotTarget = 6;
        shooter->skaterFlags = 1;
        SHOT_Take(shooter, 1, 5.0f);
        ASSERT_TRUE(SHOT_IsActive());
        const ShotRecord& shot = SHOT_GetCurrent();
        EXPECT_FLOAT_EQ(shot.target[2], 4176.0f);
        EXPECT_FALSE(shot.target[0] == 0 && shot.target[1] == 0) << seed;
        const CFVector3 zoneAim = GOALIESHOT_AimPoint(shooter, shot.targetZone, 0);
        // Compared exactly, because a shot at the zone takes its target from the same aim point.
        // Shots at a neighbour or wide do not match, so the test asks for at least one hit over
        // the 19 seeds.
        if (shot.target[0] == zoneAim.x && shot.target[1] == zoneAim.y)
            ++onTarget;
    }
    EXPECT_GT(onTarget, 0);
    g_GameData.sideSettings[shooter->team] = savedSide;
}

TEST_F(Shots, AQuickShotAfterATeamMatesPass) {
    At(shooter, 0, 3000, 3000);
    // The limit is five ticks with the puck: 3 is a quick shot, 6 is not.
    for (const int ticks : {3, 6}) {
        SHOT_ResetRecords();
        world.recorder.Clear();
        RULES().previouscarrier = 2; // a team-mate passed
        g_PuckPossession.frameswithpuck = ticks;
        shooter->skaterFlags = 1;
        SHOT_Take(shooter, 1, 5.0f);
        EXPECT_EQ(world.recorder.Of(EV_QUICK_SHOT).size(), ticks <= 5 ? 1u : 0u);
        EXPECT_EQ((SHOT_GetCurrent().flags & SHOT_FLAG_QUICK) != 0, ticks <= 5);
    }
    // An opponent's pass or his own puck is no quick shot.
    for (const int previous : {25, static_cast<int>(shooter->handle)}) {
        world.recorder.Clear();
        RULES().previouscarrier = previous;
        // Two ticks is well within the limit, so here the previous carrier alone rules the quick
        // shot out.
        g_PuckPossession.frameswithpuck = 2;
        shooter->skaterFlags = 1;
        SHOT_Take(shooter, 1, 5.0f);
        EXPECT_TRUE(world.recorder.Of(EV_QUICK_SHOT).empty());
    }
}

TEST_F(Shots, ADekeShotPreparesKindTargetAndCharge) {
    shooter->facing = 90 * kDeg;
    At(shooter, 0, 2000, 2000);
    shooter->attacksPositive = 1;
    SHOT_TakeFromDeke(shooter, 5);
    // A computer leaves the zone open and the goalie logic picks it at the
    // release: the middle with nobody in the net.
    EXPECT_EQ(SHOT_GetCurrent().targetZone, 8);
    EXPECT_EQ(shooter->skaterFlags, 2u);
    EXPECT_EQ(shooter->shotorder.powerclass, 1);
    // The charge without the zone flag. With flag 0x4 and a rating of 80 it becomes 5 * 80 * 0.01
    // + 1 = 5.
    EXPECT_FLOAT_EQ(shooter->shotorder.charge, 3.0f);
    ROLE_Get(shooter->handle)->zoneFlags = 0x4;
    SKATER_Get(shooter->handle)->base[8] = 80;
    SHOT_TakeFromDeke(shooter, 5);
    EXPECT_FLOAT_EQ(shooter->shotorder.charge, 5.0f * 80 * 0.01f + 1.0f);
    // Octants are 45 degrees wide and centred on their direction, so the border lies at 22.5 and
    // 350 degrees wraps round to octant 0.
    EXPECT_EQ(SHOT_AbsoluteOctant(CAngle(22.4f * kDeg)), 0);
    EXPECT_EQ(SHOT_AbsoluteOctant(CAngle(22.6f * kDeg)), 1);
    EXPECT_EQ(SHOT_AbsoluteOctant(CAngle(350 * kDeg)), 0);
}

} // namespace
