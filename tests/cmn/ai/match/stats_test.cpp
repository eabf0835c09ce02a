#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/stats.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Expected counters: [slot][counter index].
struct Expected {
    std::int32_t value[12][71] = {};
    void Side(int side, int counter, int amount = 1) {
        for (int p = 0; p < 6; ++p)
            value[side * 6 + p][counter] += amount;
    }
};

class Stats : public ::testing::Test {
protected:
    void SetUp() override { Fill(); }
    static void Fill() {
        std::memset(g_GameData.controllerProfiles, 0, sizeof g_GameData.controllerProfiles);
        // Profile fields around the counters must survive the counting.
        for (int slot = 0; slot < 12; ++slot)
            std::memset(g_GameData.controllerProfiles[slot], 0x5A, 36);
    }
    void Check(const Expected& e) {
        for (int slot = 0; slot < 12; ++slot) {
            for (int i = 0; i < 71; ++i)
                ASSERT_EQ(STATS_Get(slot, i), i < 9 ? 0x5A5A5A5A : e.value[slot][i])
                    << "slot " << slot << " counter " << i;
        }
    }
};

TEST_F(Stats, SlotOperationsCountOwnAndSide) {
    struct Case {
        void (*op)(std::int32_t);
        int own, side;
    } ops[] = {
        {STATS_CountGoal, 10, 11},
        {STATS_CountShot, 13, 14},
        {STATS_CountGoalKind, 17, 18},
        {STATS_CountPowerPlayGoal, 25, 26},
        {STATS_CountShortHandedGoal, 28, 29},
        {STATS_CountShotFaced, 40, 41},
        {STATS_CountSave, 42, 43},
    };
    Expected e;
    for (const Case& c : ops) {
        for (std::int32_t slot : {3, 8, -1, -2, 11, 0}) {
            c.op(slot);
            if (slot >= 0)
                e.value[slot][c.own] += 1;
            e.Side(slot == -1 ? 0 : slot == -2 ? 1 : slot / 6, c.side);
        }
    }
    Check(e);
}

TEST_F(Stats, SideOperations) {
    Expected e;
    STATS_CountSideAssist(0);
    STATS_CountSideAssist(0);
    e.Side(0, 12, 2);
    STATS_AddSideValue(1, 5);
    e.Side(1, 23, 5);
    STATS_CountPowerPlayGoalAgainst(1);
    e.Side(1, 27);
    STATS_CountShortHandedGoalAgainst(0);
    e.Side(0, 30);
    STATS_CountSideC(1);
    e.Side(1, 31);
    STATS_CountSideD(0);
    e.Side(0, 32);
    // The slot-taking side operations use the slot's side only.
    STATS_CountSideA(7);
    e.Side(1, 19);
    STATS_CountSideA(-1);
    e.Side(0, 19);
    STATS_CountSideB(-2);
    e.Side(1, 20);
    STATS_CountSideB(5);
    e.Side(0, 20);
    Check(e);
}

TEST_F(Stats, ArgumentsOutsideTheirRangeCountNothing) {
    STATS_CountGoal(12);
    STATS_CountGoal(-3);
    STATS_CountSideAssist(2);
    STATS_AddSideValue(-1, 9);
    STATS_CountSideA(40);
    Check(Expected());
}

TEST_F(Stats, SlotOfPlayer) {
    AI_ResetWorld();
    EXPECT_EQ(STATS_SlotOf(SKATER_Get(4)), -1);
    EXPECT_EQ(STATS_SlotOf(SKATER_Get(19)), -1);
    EXPECT_EQ(STATS_SlotOf(SKATER_Get(20)), -2);
    SKATER_Get(23)->controllerslot = 9;
    EXPECT_EQ(STATS_SlotOf(SKATER_Get(23)), 9);
    // A goal by a player without a slot counts for his side only.
    STATS_CountGoal(STATS_SlotOf(SKATER_Get(4)));
    Expected e;
    e.Side(0, 11);
    Check(e);
}

// A scripted game: the goal handler credits the scorer (side 0's centre
// plays in slot 2; side 1's scorer has no slot) and two assists per goal;
// the match counts its face-offs itself.
TEST_F(Stats, CountersOverAScriptedGame) {
    FakeAIWorld world;          // resets the settings block
    world.periodseconds = 10;   // short open play after the script: no goal of the match's own
    ProgramTick program(world); // a new match, on the program's tick
    Fill();
    SKATER_Get(3)->controllerslot = 2;
    static std::int32_t scores[2];
    scores[0] = scores[1] = 0;
    ZRVBC_Subscribe(25, [](const MatchEvent* e) {
        StoppageSummary r;
        std::memcpy(&r, e->args, sizeof r);
        if (r.reason != 9)
            return;
        for (int side = 0; side < 2; ++side) {
            if (COACH_Get(side)->score == scores[side])
                continue;
            scores[side] = COACH_Get(side)->score;
            STATS_CountGoal(STATS_SlotOf(SKATER_Get(side == 0 ? 3 : 23)));
            STATS_CountSideAssist(side);
            STATS_CountSideAssist(side);
        }
    });
    world.plays = {{20, 9, 0}, {15, 12}, {10, 9, 1}, {25, 9, 0}, {5, 9, 0}};
    // Every face-off's draw counts one for each side.
    std::int32_t faceoffs = 0;
    for (int tick = 0; tick < 200000 && GAMESTATE_Get() != GAME_STATE_GAME_OVER; ++tick) {
        const int before = GAMESTATE_Get();
        program.Tick();
        if (before == GAME_STATE_FACEOFF && GAMESTATE_Get() == GAME_STATE_LIVE)
            ++faceoffs;
    }
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_GAME_OVER);
    ASSERT_EQ(COACH_Get(0)->score, 3);
    ASSERT_EQ(COACH_Get(1)->score, 1);
    ASSERT_GE(faceoffs, 8); // three periods' and five stoppages' face-offs
    Expected e;
    e.Side(0, STATS_SIDE_FACEOFFS, faceoffs);
    e.Side(1, STATS_SIDE_FACEOFFS, faceoffs);
    e.value[2][STATS_GOAL] = 3;
    e.Side(0, STATS_SIDE_GOALS, 3);
    e.Side(0, STATS_SIDE_ASSISTS, 6);
    e.Side(1, STATS_SIDE_GOALS, 1);
    e.Side(1, STATS_SIDE_ASSISTS, 2);
    Check(e);
}

} // namespace

namespace {

TEST(MatchStatisticsWriters, TeamWordsAndPenaltyShots) {
    FakeAIWorld world;
    g_GameData.teamStats[1][2] = 3; // goals for, little-endian
    g_GameData.teamStats[1][4] = 1;
    g_GameData.teamStats[1][5] = 1; // goals against 257
    std::int16_t w1 = 0, w2 = 0;
    STATS_GetTeamWords(1, &w1, &w2);
    EXPECT_EQ(w1, 3);
    EXPECT_EQ(w2, 257);

    STATS_CountPenaltyShot(0);
    STATS_CountPenaltyShot(0);
    STATS_CountPenaltyShot(2); // no such team
    EXPECT_EQ(STATS_GetTeamWord(0, TEAMSTAT_PENALTY_SHOTS), 2);
    EXPECT_EQ(g_GameData.teamStats[0][TEAMSTAT_PENALTY_SHOTS], 2);
    EXPECT_EQ(STATS_GetTeamWord(1, TEAMSTAT_PENALTY_SHOTS), 0);
    EXPECT_EQ(STATS_GetTeamWord(0, 91), 0); // a word past the record
}

} // namespace
