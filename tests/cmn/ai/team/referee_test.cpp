#include "cmn/ai/team/referee.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "lib/anim/player_banks.h"
#include "lib/platform/threads/msgchannel.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kThreeHalfPi = 4.712389f;

class RefereeRole : public ::testing::Test {
protected:
    RefereeRole() : world(4242) {}
    void Start() { program = std::make_unique<ProgramTick>(world); }
    static tRefereeActor* Ref() { return AI_GetReferee(); }
    static CFVector3 Where() { return AIOBJ_GetPosition(Ref()); }
    static const CTactician* Order() { return AI_GetTactician(AI_HANDLE_REFEREE); }
    FakeAIWorld world;
    std::unique_ptr<ProgramTick> program;
};

TEST_F(RefereeRole, TheDropPositionStandsBesideTheSpot) {
    const struct {
        int column, row;
        float x, z, facing;
    } cases[] = {
        {1, 2, -192.0f, 0.0f, kHalfPi}, // x = 0 counts as the left side
        {0, 0, -1056.0f - 192.0f, -3220.0f, kHalfPi},
        {2, 4, 1056.0f + 192.0f, 3220.0f, kThreeHalfPi},
    };
    for (const auto& c : cases) {
        MATCH().faceoff.column = c.column;
        MATCH().faceoff.row = c.row;
        float x = 0, z = 0, f = 0;
        REFEREE_GetDropPosition(&x, &z, &f);
        EXPECT_EQ(x, c.x) << c.column;
        EXPECT_EQ(z, c.z) << c.row;
        EXPECT_FLOAT_EQ(f, c.facing);
    }
}

TEST_F(RefereeRole, EveryStoppageWalksThreeFourTwo) {
    Start();
    // A new game: the face-off's stoppage sends him to the spot.
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_FACEOFF));
    program->Tick();
    EXPECT_EQ(REFEREE_GetState(), REF_AT_SPOT);
    EXPECT_EQ(MATCH().refereeplaced, 1);
    EXPECT_EQ(Where().x, -192.0f); // the centre spot
    EXPECT_EQ(Where().z, 0.0f);
    EXPECT_FLOAT_EQ(AIOBJ_GetFacing(Ref()).value, kHalfPi);
    // Placed once per stoppage: moved a little he stays, moved far he is put back.
    AI_Traj(Ref()).position[0] = -100.0f;
    program->Tick();
    EXPECT_EQ(Where().x, -100.0f);
    AI_Traj(Ref()).position[0] = 300.0f;
    program->Tick();
    if (FACEOFF_GetSpotKind() < 3) {
        EXPECT_EQ(Where().x, -192.0f);
    }
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    program->Tick();
    EXPECT_EQ(REFEREE_GetState(), REF_LIVE);
    // A whistle: back to state 3 and the flag cleared.
    REFEREE_RaiseWhistleFlag(Ref());
    EXPECT_TRUE(REFEREE_IsWhistleRaised());
    REFEREE_OnStoppage(7);
    EXPECT_EQ(REFEREE_GetState(), REF_TO_SPOT);
    EXPECT_FALSE(REFEREE_IsWhistleRaised());
    // A frozen puck also starts his take-the-puck action.
    REFEREE_OnStoppage(10);
    EXPECT_EQ(Ref()->actionKind, 1);
    EXPECT_EQ(Ref()->actionMask, 3);
    // The drop event sends him live.
    REFEREE_SetLivePlay();
    EXPECT_EQ(REFEREE_GetState(), REF_LIVE);
}

TEST_F(RefereeRole, APenaltyShotSendsHimToCentreIce) {
    Start();
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_FACEOFF));
    MATCH().clockstopped = 1;
    REFEREE_OnStoppage(33);
    EXPECT_EQ(REFEREE_GetState(), REF_TO_CENTRE);
    program->Tick(); // a face-off waits: placed at centre at once
    EXPECT_EQ(REFEREE_GetState(), REF_AT_CENTRE);
    EXPECT_EQ(Where().x, 720.0f);
    EXPECT_EQ(Where().z, 0.0f);
    // With the flag set a placement check never puts him at the spot.
    REFEREE_CheckPuckPlacement();
    EXPECT_EQ(REFEREE_GetState(), REF_TO_CENTRE);
    MATCH().clockstopped = 0;
}

TEST_F(RefereeRole, AfterTheDropHeHoldsOffTheSpotThenFollowsEveryEleventhTick) {
    Start();
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    MATCH().faceoff.column = 2;
    MATCH().faceoff.row = 3; // spot (1056, 1056)
    MATCH().faceoff.droptick = MATCH().framecounter;
    MATCH().faceoff.phase = 0; // the draw, still running at the drop, taken as over
    const float W = AIARENA_Get().halfwidth;
    world.pertick = [] { PUCK_Get()->position[2] = -2000.0f; };
    for (int t = 0; t < 80; ++t) {
        program->Tick();
        ASSERT_EQ(REFEREE_GetState(), REF_LIVE);
        const float side = Where().x <= 0.0f ? -1.0f : 1.0f;
        ASSERT_EQ(Order()->target[0], side * (W - 288.0f)) << t;
        ASSERT_EQ(Order()->target[2], 1056.0f - 576.0f) << t;
    }
    // Past 90 ticks his point follows the play, moving only once per cycle.
    while (FACEOFF_GetTicksSinceDrop() < 91)
        program->Tick();
    world.pertick = nullptr;
    // The cycle is the team defence's, which runs while a team has the puck.
    AI_SetTeamInPossession(COACH_Get(1));
    int moves = 0, classChanges = 0;
    float lastZ = Order()->target[2];
    int lastClass = Order()->speedClass;
    for (int t = 0; t < 33; ++t) {
        // The puck jumps every tick, so the point would move every tick.
        PUCK_Get()->position[2] = t % 2 ? 2500.0f : -2500.0f;
        // Standing on his point (class 1) or far from it (faster).
        AI_Traj(Ref()).position[0] = t % 2 ? Order()->target[0] : 0.0f;
        AI_Traj(Ref()).position[2] = t % 2 ? Order()->target[2] : 0.0f;
        program->Tick();
        if (Order()->target[2] != lastZ)
            ++moves;
        if (Order()->speedClass != lastClass)
            ++classChanges;
        lastZ = Order()->target[2];
        lastClass = Order()->speedClass;
    }
    EXPECT_EQ(moves, 3);
    EXPECT_GT(classChanges, 3);
}

TEST_F(RefereeRole, AWhistleInPlaySendsHimToTheNextSpot) {
    // The animations' event channels, as a program with banks has them.
    EVInit();
    EVSetChannelCount(EV_CHANNELS);
    EVEnable();
    Start();
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_LIVE));
    program->Tick();
    ASSERT_EQ(REFEREE_GetState(), REF_LIVE);
    PUCK_Get()->position[0] = 900.0f; // an offside call by this puck
    PUCK_Get()->position[2] = 1500.0f;
    world.plays.push_back({1, 7});
    program->RunTicks(2);
    ASSERT_TRUE(GAME_IsPlayStopped());
    EXPECT_EQ(REFEREE_GetState(), REF_TO_SPOT);
    EXPECT_EQ(MATCH().refereeplaced, 0);
    // While the stoppage's delay runs he waits at the side point.
    program->Tick();
    EXPECT_EQ(MATCH().refereehold, 1);
    EXPECT_EQ(Order()->target[0], 1824.0f);
    EXPECT_EQ(Order()->target[2], 0.0f);
    ASSERT_TRUE(program->RunUntilState(GAME_STATE_FACEOFF));
    program->Tick();
    EXPECT_EQ(REFEREE_GetState(), REF_AT_SPOT);
    EXPECT_EQ(MATCH().refereeplaced, 1);
    float x = 0, z = 0, f = 0;
    REFEREE_GetDropPosition(&x, &z, &f);
    EXPECT_EQ(Where().x, x);
    EXPECT_EQ(Where().z, z);
    EXPECT_EQ(PUCK_Get()->position[0], FACEOFF_GetSpotX());
    EXPECT_EQ(PUCK_Get()->position[2], FACEOFF_GetSpotZ());
    // The drop animation's AI event 7 drops the puck and sends him live.
    MATCH().faceoff.phase = 4; // the referee was told to drop
    const int channel = ANIMEVENT_ChannelOf("event.AI");
    EVSend(AI_HANDLE_REFEREE, nullptr, channel, 0, 6); // another value
    EVSend(5, nullptr, channel, 0, 7);                 // another actor
    EXPECT_EQ(FACEOFF_GetSpotKind(), 4);
    EVSend(AI_HANDLE_REFEREE, nullptr, channel, 0, REFEREE_DROP_EVENT);
    EXPECT_EQ(FACEOFF_GetSpotKind(), 5);
    EXPECT_EQ(REFEREE_GetState(), REF_LIVE);
    EVAddHandler(AI_HANDLE_REFEREE, channel, nullptr);
}

} // namespace
