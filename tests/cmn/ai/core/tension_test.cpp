#include "cmn/ai/core/tension.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/matchstate.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// Skill level 2 (skill value 0) unless given.
void Options(std::uint32_t fighting, std::uint32_t clockspeed, std::uint32_t skill = 2) {
    GAMEOPT_SetWord((fighting << 23) | (clockspeed << 2) | skill);
}

class Tension : public ::testing::Test {
protected:
    void SetUp() override {
        Options(2, 0); // threshold 500, 5-minute periods
        MATCH().stoppage = 0;
        MATCH().period = 0;
        TENSION_ResetBoth();
    }
    FakeAIWorld world;
};

TEST_F(Tension, ChangesScaleWithThePeriodLength) {
    struct Case {
        std::uint32_t clockspeed;
        std::int32_t start, n, expected;
    } cases[] = {
        {15, 0, 300, 75},    {0, 0, 300, 300}, {10, 0, 100, 50},    {15, 0, 3, 0},
        {0, 900, 300, 1000}, {0, 50, -100, 0}, {5, 2000, -20, 985}, // clamped first
    };
    for (const Case& c : cases) {
        Options(2, c.clockspeed);
        TENSION_Set(0, c.start);
        TENSION_Change(0, c.n);
        EXPECT_EQ(TENSION_Get(0), c.expected) << c.clockspeed << " " << c.start << " " << c.n;
    }
}

TEST_F(Tension, EventsFollowTheTableDividedAwayFromEvenStrength) {
    Options(0, 0); // fights off: no threshold rules
    TENSION_OnEvent(1, 0);
    EXPECT_EQ(TENSION_Get(0), 0);
    EXPECT_EQ(TENSION_Get(1), 300);
    TENSION_OnEvent(12, 1);
    EXPECT_EQ(TENSION_Get(1), 450);

    --COACH_Get(1)->skatersAllowed; // a power play halves the points
    TENSION_OnEvent(3, 0);
    EXPECT_EQ(TENSION_Get(1), 600);
    ++COACH_Get(1)->skatersAllowed;
    g_GameData.gameMode = 6;
    TENSION_OnEvent(15, 1); // team +50/2, other -125/2 (-62)
    EXPECT_EQ(TENSION_Get(1), 625);
    EXPECT_EQ(TENSION_Get(0), 0);
    g_GameData.gameMode = 0;

    Options(0, 0, 0); // skill value 25 goes to both teams
    TENSION_OnEvent(8, 0);
    EXPECT_EQ(TENSION_Get(0), 25);
    EXPECT_EQ(TENSION_Get(1), 700);
    EXPECT_EQ(TENSION_LastKind(0), 8);
}

TEST_F(Tension, StoppedPlayAndShootOutsCountOnlyWhatTheyShould) {
    MATCH().stoppage = 1;
    TENSION_OnEvent(1, 0); // not counted while stopped
    EXPECT_EQ(TENSION_Get(1), 0);
    TENSION_OnEvent(16, 0);
    EXPECT_EQ(TENSION_Get(1), 50);
    MATCH().stoppage = 0;
    MATCH().period = 255;
    TENSION_OnEvent(1, 0);
    EXPECT_EQ(TENSION_Get(1), 50);
    TENSION_OnEvent(18, 0); // no such kind
    TENSION_OnEvent(1, 2);  // no such team
    EXPECT_EQ(TENSION_Get(0), 0);
}

TEST_F(Tension, CrossingTheThresholdAddsOnceAndPinsTheOpponent) {
    TENSION_Set(1, 600); // above the threshold of 500
    TENSION_Set(0, 400);
    TENSION_Add(0, 150); // 550, then +360
    EXPECT_EQ(TENSION_Get(0), 910);
    EXPECT_EQ(TENSION_Get(1), 860);
    TENSION_Add(0, 50); // already above: no extra
    EXPECT_EQ(TENSION_Get(0), 960);

    TENSION_Add(0, -500); // falls below: half the threshold
    EXPECT_EQ(TENSION_Get(0), 250);

    Options(0, 0); // threshold never reached
    TENSION_Set(0, 990);
    TENSION_Add(0, 300);
    EXPECT_EQ(TENSION_Get(0), 1000);
}

TEST_F(Tension, DecayRunsOnlyAtTheThresholdDuringLivePlay) {
    TENSION_Set(0, 501);
    TENSION_Set(1, 499);
    TENSION_Decay();
    EXPECT_EQ(TENSION_Get(0), 500);
    EXPECT_EQ(TENSION_Get(1), 499);
    TENSION_Decay(); // below the threshold by it: half the threshold
    EXPECT_EQ(TENSION_Get(0), 250);
    TENSION_Set(0, 700);
    MATCH().stoppage = 1;
    TENSION_Decay();
    EXPECT_EQ(TENSION_Get(0), 700);
    MATCH().stoppage = 0;
    Options(2, 15); // -1 scaled to 0: long periods do not decay
    TENSION_Decay();
    EXPECT_EQ(TENSION_Get(0), 700);
}

} // namespace
