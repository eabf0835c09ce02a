#include "cmn/ai/team/bench.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"
#include "support/anim_request_double.h"
#include "support/arena_doors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The door nearest the opener swings open over 30 frames and the same door
// shuts 150 ticks later, whatever the arena answers in between.
TEST(Doors, ADoorClosesOneHundredFiftyTicksAfterOpening) {
    FakeAIWorld world;
    RecordingArenaDoors arena;
    world.recorder.Clear();
    DOORS_Reset();
    MATCH().stoppage = 0;
    MATCH().framecounter = 1000;
    SKATER_Get(21)->position[0] = -2200;
    SKATER_Get(21)->position[2] = -600;
    arena.answer = 4;
    DOOR_OpenForActor(SKATER_Get(21), 1);
    EXPECT_EQ(DOOR_Get(1, 1).state, 1);
    EXPECT_EQ(DOOR_Get(1, 1).closeTick, 1150);
    ASSERT_EQ(arena.asked.size(), 1u);
    EXPECT_FLOAT_EQ(arena.asked[0].x, -2200);
    EXPECT_FLOAT_EQ(arena.asked[0].z, -600);
    arena.answer = 1;
    MATCH().framecounter = 1100;
    DOOR_OpenForActor(SKATER_Get(22), 1); // already open: the close tick stays
    EXPECT_EQ(DOOR_Get(1, 1).closeTick, 1150);
    MATCH().framecounter = 1149;
    DOORS_Update();
    EXPECT_EQ(DOOR_Get(1, 1).state, 1);
    MATCH().framecounter = 1150;
    DOORS_Update();
    EXPECT_EQ(DOOR_Get(1, 1).state, 0);
    EXPECT_EQ(DOOR_Get(1, 1).closeTick, -1);
    const auto doors = world.recorder.Of(99);
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0]->args.at(0), 1);
    EXPECT_EQ(doors[1]->args.at(0), 0);
    const std::vector<RecordingArenaDoors::Swing> swings = {{4, 1, 30}, {4, 0, 30}};
    EXPECT_EQ(arena.swings, swings);
}

TEST(Doors, OnlyTheSixDoorsSwing) {
    RecordingArenaDoors arena;
    for (int door : {-1, 0, 5, 6, 255})
        RENDER_SetDoor(door, 1, 30);
    const std::vector<RecordingArenaDoors::Swing> swings = {{0, 1, 30}, {5, 1, 30}};
    EXPECT_EQ(arena.swings, swings);
}

TEST(Doors, ANewWorldStartsWithEveryDoorShut) {
    {
        FakeAIWorld first;
        MATCH().framecounter = 1000;
        DOOR_OpenForActor(SKATER_Get(2), 0);
        ASSERT_EQ(DOOR_Get(0, 0).state, 1);
    }
    FakeAIWorld second;
    MATCH().stoppage = 0;
    MATCH().framecounter = 1200; // past the first world's close tick
    DOORS_Update();
    EXPECT_EQ(DOOR_Get(0, 0).state, 0);
    EXPECT_EQ(DOOR_Get(0, 0).closeTick, -1);
    EXPECT_TRUE(second.recorder.Of(99).empty()); // no stray close event
}

class BoardJump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        BENCH_InitSeats();
        MATCH().stoppage = 0;
        AI_ClearAllControl();
        s = SKATER_Get(4);
        a = AIOBJ_Get(4);
        s->place = 0;
        s->leaveState = 1;
    }
    FakeAIWorld world;
    Skater* s = nullptr;
    CAIObject* a = nullptr;
};

// A jump that plays: in transit, busy and on the path; its first frames turn
// him to the bench and draw him to the board line; its last seats him.
TEST_F(BoardJump, TheJumpSteersThenSeatsHimAtItsEnd) {
    RecordingAnimRequest anim;
    anim.Attach(a);
    anim.SetCurrent(228, 0, 30);
    AITrajView v = AI_Traj(a);
    v.position[0] = 1000;
    v.SetFacing(CAngle(kAnglePi));
    BENCH_JumpBoards(a);
    EXPECT_EQ(s->place, 5);
    EXPECT_EQ(AI_GetControlRecord(4)->retireCounter, 5);
    EXPECT_EQ(AI_GetControlRecord(4)->flags & (AICTL_BUSY | AICTL_ON_PATH),
              AICTL_BUSY | AICTL_ON_PATH);
    anim.SetCurrent(228, 4, 30);
    BENCH_JumpMotion(a);
    const float boards = AIARENA_Get().halfwidth - 96.0f;
    EXPECT_FLOAT_EQ(AI_Traj(a).position[0], 1000 + (boards - 1000) / 6);
    EXPECT_FLOAT_EQ(*AI_Traj(a).facing,
                    CAngle::Lerp(CAngle(kAnglePi), AIARENA_GetBenchAngle(), 0.3f).value);
    anim.SetCurrent(228, 20, 30);
    BENCH_JumpEnd(&anim.node); // not at its end yet
    EXPECT_EQ(s->place, 5);
    anim.SetCurrent(228, 29, 30);
    BENCH_JumpEnd(&anim.node);
    EXPECT_EQ(s->place, 1);
    EXPECT_EQ(BENCH_FindBenchSeat(0, 4), 0);
    EXPECT_EQ(AI_GetControlRecord(4)->flags & AICTL_BUSY, 0u);
    anim.Detach();
}

// Without its animation nothing would end the jump: he lands at once, on the
// bench while play runs, still in transit once it has stopped (the restart
// seats him).
TEST_F(BoardJump, AJumpThatCannotPlayIsOverAtOnce) {
    BENCH_JumpBoards(a);
    EXPECT_EQ(s->place, 1);
    EXPECT_EQ(AI_GetControlRecord(4)->flags & AICTL_BUSY, 0u);
    s->place = 0;
    BENCH_LeaveBenchSeat(s, true);
    MATCH().stoppage = 1;
    BENCH_JumpBoards(a);
    EXPECT_EQ(s->place, 5);
    EXPECT_EQ(BENCH_FindBenchSeat(0, 4), -1);
}

// A player coming on through a door faces the ice whichever way he faced in
// his seat, so the walk's own drive takes him in through the boards: from
// the bench at +x, from the penalty box at -x. The walk's end lets go of him.
TEST_F(BoardJump, ADoorWalkFacesTheIceAndItsDriveTakesHimInside) {
    struct Case {
        int place;
        int anim;
        float sign; // the side the seats are on
    } cases[] = {{1, 225, 1}, {3, 227, -1}};
    ASSERT_TRUE(AI_CreateStateMachines());
    AI_BindStateMachines(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.anim);
        AI_ClearAllControl();
        RecordingAnimRequest anim;
        anim.Attach(a);
        anim.SetCurrent(k.anim, 0, 30, false, 12);
        s->place = k.place;
        s->leaveState = 0;
        AITrajView v = AI_Traj(a);
        v.position[0] = k.sign * AIARENA_GetBenchOffset();
        v.position[2] = 900;
        v.SetFacing(CAngle(0.0f)); // along the boards
        v.SetSpeed(0);
        AI_MirrorToRecord(a);
        if (k.place == 1)
            BENCH_EnterFromBench(s);
        else
            BENCH_LeavePenaltyBox(s);
        EXPECT_EQ(s->place, 0);
        EXPECT_EQ(AI_GetControlRecord(4)->flags & (AICTL_BUSY | AICTL_ON_PATH),
                  AICTL_BUSY | AICTL_ON_PATH);
        for (int f = 0; f < 29; ++f) {
            anim.SetCurrent(k.anim, float(f), 30, false, 12);
            AI_GetStateMachine(4)->Move();
        }
        EXPECT_LT(k.sign * AI_Traj(a).position[0], AIARENA_Get().halfwidth - 48.0f);
        EXPECT_FLOAT_EQ(AI_Traj(a).position[2], 900);
        anim.SetCurrent(k.anim, 29, 30);
        BENCH_WalkEnd(&anim.node);
        EXPECT_EQ(AI_GetControlRecord(4)->flags & AICTL_BUSY, 0u);
        anim.Detach();
    }
    AI_BindStateMachines(false);
    AI_DestroyStateMachines();
}

TEST(MatchLog, EntriesAndTheRefusedTwoHundredFiftySeventh) {
    FakeAIWorld world;
    g_GameData.logCount = 0;
    ASSERT_TRUE(MATCHLOG_AddGoal(125, 1, 2, 3, 4, 5, 2));
    ASSERT_TRUE(MATCHLOG_AddPenalty(61, 7, 8, 9, 23, 4 | 16));
    ASSERT_TRUE(MATCHLOG_AddMarker(3, 0x1234));
    const std::uint8_t goal[8] = {2, 5, 1, 0x22, 2, 3, 4, 5};
    const std::uint8_t penalty[8] = {1, 1, 7, 128, 8, 9, 2 | 0x20 | 0x80, 0};
    const std::uint8_t marker[8] = {0, 0, 3, 64, 0x34, 0x12, 0, 0};
    EXPECT_EQ(std::memcmp(g_GameData.log[0].bytes, goal, 8), 0);
    EXPECT_EQ(std::memcmp(g_GameData.log[1].bytes, penalty, 8), 0);
    EXPECT_EQ(std::memcmp(g_GameData.log[2].bytes, marker, 8), 0);
    while (g_GameData.logCount < 256)
        ASSERT_TRUE(MATCHLOG_AddMarker(1, 1));
    EXPECT_FALSE(MATCHLOG_AddGoal(1, 1, 1, 1, 1, 1, 1));
    EXPECT_FALSE(MATCHLOG_AddPenalty(1, 1, 1, 1, 0, 0));
    EXPECT_FALSE(MATCHLOG_AddMarker(1, 1));
    EXPECT_EQ(g_GameData.logCount, 256);
}

TEST(PositionChecksum, SumsTickPuckBitsAndTruncatedPositions) {
    FakeAIWorld world;
    SYNC_ArmPositionChecksum(false);
    g_GameFlow.state = 4;
    EXPECT_EQ(SYNC_PositionChecksum(), -1);
    SYNC_ArmPositionChecksum(true);
    for (int h = 0; h < 40; ++h)
        world.Place(h, 0, 0);
    world.Place(3, 10.9f, -20.9f);   // 10 - 20
    world.Place(25, -0.5f, 100.25f); // 0 + 100
    PUCK_Get()->position[0] = 1.0f;
    PUCK_Get()->position[1] = 0.5f;
    PUCK_Get()->position[2] = 0.5f; // 2.0f: bits 0x40000000
    MATCH().framecounter = 0x12345;
    EXPECT_EQ(SYNC_PositionChecksum(), static_cast<std::int32_t>(0x2345u + 0x40000000u + 90u));
    for (const std::int32_t state : {2, 6}) {
        g_GameFlow.state = state;
        EXPECT_EQ(SYNC_PositionChecksum(), -1) << state;
    }
    SYNC_ArmPositionChecksum(false);
}

} // namespace
