#include "cmn/ai/match/restart.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/platform/math/angle.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// Both teams' set-up line-ups: forward line L is players 3L..3L+2, defence
// pair P players 12 + 2P and 13 + 2P, goalies 18 (starting) and 19.
class Restart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        BENCH_InitSeats();
        AI_ClearOnIceTables();
        MATCH().clockstopped = 0;
        for (int team = 0; team < 2; ++team) {
            GameTeamRecord& t = g_GameData.team[team];
            for (int l = 0; l < 4; ++l)
                for (int k = 0; k < 3; ++k)
                    t.forwardLines[l][k] = static_cast<std::uint8_t>(3 * l + k);
            for (int p = 0; p < 3; ++p)
                for (int k = 0; k < 2; ++k)
                    t.defencePairs[p][k] = static_cast<std::uint8_t>(12 + 2 * p + k);
            t.goalies[0] = 18;
            t.goalies[1] = 19;
        }
    }
    static Skater* P(int h) { return SKATER_Get(h); }
    static CAIObject* A(int h) { return AI_GetObject(h); }
    FakeAIWorld world;
};

TEST_F(Restart, TheTablesPlayersComeOnAndEveryoneElseSits) {
    AI_SetOnIcePlayer(0, P(18), 0);
    AI_SetOnIcePlayer(1, P(12), 1);
    AI_SetOnIcePlayer(3, P(0), 3);
    AI_SetOnIcePlayer(4, P(0), 4); // held twice: comes on once
    AI_SetOnIcePlayer(7, P(32), 1);
    P(5)->leaveState = 2; // to the box
    P(6)->outOfGame = 1;
    P(7)->leaveState = 3;
    AI_OnIceFlags().changed = 0;
    // A net knocked off its line.
    static_cast<CNetTrajectory*>(A(AI_HANDLE_NET_POS)->trajectory)->position.z = 3000;

    AI_PlaceLineupsOnIce();

    EXPECT_TRUE(AI_OnIceTablesEqual());
    EXPECT_EQ(AI_OnIceFlags().changed, 1);
    for (int h : {18, 12, 0, 32}) {
        EXPECT_EQ(P(h)->status, 2) << h;
        EXPECT_EQ(P(h)->place, 0) << h;
        EXPECT_EQ(P(h)->leaveState, 0) << h;
        EXPECT_EQ(A(h)->shown, 1) << h;
        EXPECT_EQ(BENCH_FindBenchSeat(h / 20, h), -1) << h;
        float x = 0, z = 0;
        ASSERT_TRUE(FACEOFF_CalcTakerPosition(P(h), &x, &z));
        EXPECT_EQ(AI_Traj(A(h)).position[0], x) << h;
        EXPECT_EQ(AI_Traj(A(h)).position[2], z) << h;
    }
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[3], P(0));
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[4], nullptr);
    EXPECT_EQ(TEAMLINEUP_Get(1)->slot[1], P(32));
    for (int h : {1, 19, 20, 39}) {
        EXPECT_EQ(P(h)->status, 0) << h;
        EXPECT_TRUE(P(h)->place == 1 || P(h)->place == 2) << h;
        EXPECT_EQ(P(h)->leaveState, 1) << h;
        EXPECT_GE(BENCH_FindBenchSeat(h / 20, h), 0) << h;
    }
    EXPECT_EQ(P(5)->place, 3);
    EXPECT_GE(BENCH_FindBoxSeat(0, 5), 0);
    EXPECT_EQ(P(6)->place, 4);
    EXPECT_EQ(P(6)->leaveState, 3);
    EXPECT_EQ(P(7)->place, 4);
    EXPECT_EQ(AI_Traj(A(AI_HANDLE_NET_POS)).position[2], AIARENA_Get().goalline - 10);
    EXPECT_EQ(NET_Get(AI_HANDLE_NET_POS)->position[2], AIARENA_Get().goalline - 10);
}

// A reset world stands its nets where a match's line-up does, the net
// actors (the puck's net collision) and the records (goals, ends) together.
TEST(ResetWorld, StandsBothNetsOnTheirGoalLines) {
    FakeAIWorld world;
    for (int h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
        const float z = h == AI_HANDLE_NET_POS ? 4166.0f : -4166.0f;
        const AITrajView t = AI_Traj(AI_GetObject(h));
        EXPECT_EQ(t.position[0], 0.0f) << h;
        EXPECT_EQ(t.position[2], z) << h;
        EXPECT_EQ(NET_Get(h)->position[0], 0.0f) << h;
        EXPECT_EQ(NET_Get(h)->position[2], z) << h;
    }
}

TEST_F(Restart, ANewGameStartsTheSetUpsLineInTheOpeningPicture) {
    // StartingLine (bits 17-19): team 0 line 1, team 1 an out-of-range 7 (line 4).
    g_GameData.sideSettings[0] = 1u << 17;
    g_GameData.sideSettings[1] = 7u << 17;
    for (int team = 0; team < 2; ++team) // in net, as the new game's reset leaves them
        COACH_Get(team)->goalieInNet = P(team * 20 + 18);
    AI_PlaceNewGameLineups();
    EXPECT_EQ(COACH_Get(0)->lineOnIce, 1);
    EXPECT_EQ(COACH_Get(1)->lineOnIce, 4);
    const CAngle pi(kAnglePi);
    for (int team = 0; team < 2; ++team) {
        const TeamLineup* l = TEAMLINEUP_Get(team);
        const float side = team == 0 ? -1.0f : 1.0f;
        ASSERT_NE(l->slot[0], nullptr);
        EXPECT_TRUE(AI_IsGoalie(l->slot[0]));
        const AITrajView g = AI_Traj(A(l->slot[0]->handle));
        EXPECT_EQ(g.position[2], side * 4024.03f);
        EXPECT_EQ(g.Facing().value, pi.value);
        for (int i = 1; i <= 5; ++i) {
            ASSERT_NE(l->slot[i], nullptr) << team << i;
            EXPECT_EQ(l->slot[i]->status, 2);
            const AITrajView v = AI_Traj(A(l->slot[i]->handle));
            EXPECT_EQ(v.position[0], 600.0f * float(i - 3)) << team << i;
            EXPECT_EQ(v.position[2], side * 1316.0f) << team << i;
            EXPECT_EQ(v.Facing().value, pi.value);
        }
    }
    // Team 0's line 1 is its second forward line and defence pair.
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[3], P(3));
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[1], P(14));
    const AITrajView ref = AI_Traj(A(AI_HANDLE_REFEREE));
    EXPECT_EQ(ref.position[0], AIARENA_Get().halfwidth - 480);
    EXPECT_EQ(ref.position[2], 0);
    const AITrajView coach = AI_Traj(A(43));
    EXPECT_EQ(coach.position[1], 65.237f);
    EXPECT_EQ(coach.position[2], -252);
}

TEST_F(Restart, AReplacementComesFromTheLineSetUpThenFromTheBench) {
    AI_SetOnIcePlayer(1, P(12), 1);
    AI_SetOnIcePlayer(3, P(0), 3);
    AI_SetOnIcePlayer(5, P(2), 5);
    AI_PlaceLineupsOnIce();
    P(14)->place = 4; // the second pair's first man is out of the game
    struct Case {
        int injured, entry, replacement;
    } cases[] = {
        {12, 1, 16}, // code 1: the defence pairs' first men on the bench (14 is out)
        {0, 3, 3},   // code 3: the forward lines' first men
        {2, 5, 5},   // code 5: the forward lines' third men
    };
    for (const Case& c : cases) {
        AI_SubstituteInjured(P(c.injured));
        EXPECT_EQ(AI_OnIce().pending[c.entry], c.replacement) << c.injured;
        EXPECT_EQ(AI_OnIce().pendingCode[c.entry], c.entry) << c.injured;
    }
    // With the line set-up's men all taken, the next player of the team.
    for (int h : {5, 8, 11})
        P(h)->place = 4;
    EXPECT_TRUE(AI_FillSlotFromLine(P(5)));
    EXPECT_EQ(AI_OnIce().pending[5], 6);
    // Nobody on the bench: nothing changes.
    for (int h = 0; h < 18; ++h)
        if (!AI_IsPending(P(h)))
            P(h)->place = 4;
    EXPECT_FALSE(AI_FillSlotFromLine(P(6)));
    EXPECT_EQ(AI_OnIce().pending[5], 6);
    // A player off the table is not replaced.
    EXPECT_FALSE(AI_FillSlotFromLine(P(7)));
}

TEST_F(Restart, TheDesignatedGoalieTakesTheNet) {
    for (int team = 0; team < 2; ++team) {
        AI_SetOnIcePlayer(team * 6, P(team * 20 + 18), 0);
        COACH_Get(team)->goalieInNet = P(team * 20 + 18);
    }
    AI_PlaceLineupsOnIce();
    g_GameData.team[1].goalies[0] = 19;
    LINECHG_ApplyGoalieChoice();
    EXPECT_EQ(COACH_Get(1)->goalieInNet, P(39));
    EXPECT_EQ(AI_OnIce().pending[6], 39);
    EXPECT_EQ(AI_OnIce().pendingCode[6], 0);
    EXPECT_EQ(GAMEFLOW_GetGoalieChoice(1), 1);
    EXPECT_EQ(COACH_Get(0)->goalieInNet, P(18));
    EXPECT_EQ(AI_OnIce().pending[0], 18);
    EXPECT_EQ(GAMEFLOW_GetGoalieChoice(0), 0);
    // A pulled goalie stays pulled.
    COACH_Get(1)->goalieInNet = nullptr;
    g_GameData.team[1].goalies[0] = 18;
    LINECHG_ApplyGoalieChoice();
    EXPECT_EQ(COACH_Get(1)->goalieInNet, nullptr);
}

} // namespace
