#include "cmn/ai/core/penalty.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/matchsw.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/bench.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

class PenaltyBox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        PENALTY_ClearBook();
        COACH_Get(0)->skatersAllowed = COACH_Get(1)->skatersAllowed = 5;
        MATCH().stoppage = 0;
        MATCH().ticksleft = 0;
        MATCH().period = 0;
    }
    // The box doors are not part of the match state: shut them for the next test.
    void TearDown() override { DOORS_Reset(); }
    static PenaltySlot& Slot(int team, int index, int k = 0) {
        return PENALTY_Book().slot[team][index][k];
    }
    static int Allowed(int team) { return COACH_Get(team)->skatersAllowed; }
    static void Seconds(int n) {
        for (int i = 0; i < n; ++i)
            PENALTY_Tick();
    }
    FakeAIWorld world;
};

TEST_F(PenaltyBox, AThirdCountingPenaltyWaitsAndStartsWhenOneEnds) {
    PENALTY_Add(true, 120, 0, 1, true, 20);
    PENALTY_Add(true, 100, 0, 2, true, 20);
    EXPECT_EQ(Allowed(0), 3);
    PENALTY_Add(false, 300, 0, 3, true, 30);
    EXPECT_EQ(Allowed(0), 3);
    EXPECT_EQ(Slot(0, 3).queue, 1);
    EXPECT_EQ(PENALTY_Book().stack[0], 1);

    Seconds(99);
    EXPECT_EQ(Slot(0, 3).secondsLeft, 300); // waiting: no clock
    Seconds(1);                             // player 2's minor ends
    EXPECT_EQ(Slot(0, 2).active, 0);
    EXPECT_EQ(Slot(0, 3).queue, 0);
    EXPECT_EQ(PENALTY_Book().stack[0], 0);
    EXPECT_EQ(Allowed(0), 3);
    Seconds(20); // player 1's ends: no one waits, a skater back
    EXPECT_EQ(Allowed(0), 4);
    EXPECT_EQ(PENALTY_Book().firstReleased, 2);
}

TEST_F(PenaltyBox, ClockEventsAndTheDoor) {
    PENALTY_Add(true, 62, 1, 4, true, 20);
    PENALTY_Add(false, 5, 0, 6, true, 30);
    EXPECT_EQ(Allowed(0), 4);
    EXPECT_EQ(Allowed(1), 4);
    Seconds(1);
    EXPECT_EQ(world.recorder.Of(60).size(), 0u);
    Seconds(1);                                  // the major at 3 seconds: the box door opens
    EXPECT_EQ(world.recorder.Of(51).size(), 2u); // only the major's seconds
    EXPECT_EQ(world.recorder.Of(60).size(), 1u);
    Seconds(1);
    EXPECT_EQ(world.recorder.Of(51).size(), 4u); // the minor below 60 too
    Seconds(2);                                  // the major ends at even strength: no event 77
    EXPECT_EQ(Allowed(0), 5);
    EXPECT_EQ(world.recorder.Of(77).size(), 0u);
    Seconds(57); // the minor ends with team 0 stronger: 77 for team 0
    ASSERT_EQ(world.recorder.Of(77).size(), 1u);
    EXPECT_EQ(world.recorder.Of(77)[0]->args[0], 0);
    EXPECT_EQ(Allowed(1), 5);
}

TEST_F(PenaltyBox, NoClockWhileStoppedOrBetweenSecondsAndNonCountingPenaltiesKeepStrength) {
    PENALTY_Add(true, 120, 0, 5, false, 20);
    EXPECT_EQ(Allowed(0), 5);
    MATCH().stoppage = 1;
    Seconds(5);
    MATCH().stoppage = 0;
    MATCH().ticksleft = 3;
    Seconds(5);
    EXPECT_EQ(Slot(0, 5).secondsLeft, 120);
    PENALTY_Add(true, 120, 0, 5, false, 20); // waits in slot 1
    EXPECT_EQ(Slot(0, 5, 1).active, 1);
    PENALTY_Add(true, 120, 0, 18, true, 20); // a goalie's is not timed here
    EXPECT_EQ(Slot(0, 18).active, 0);
    EXPECT_EQ(Allowed(0), 5);
}

TEST_F(PenaltyBox, AtThreeSkatersAFurtherCutQueuesTheFirstRunningPenalty) {
    PENALTY_Add(true, 120, 1, 1, true, 20);
    PENALTY_Add(true, 120, 1, 2, true, 20);
    PENALTY_DecSkatersAllowed(1);
    EXPECT_EQ(Allowed(1), 3);
    EXPECT_EQ(Slot(1, 1).queue, 1);
    PENALTY_IncSkatersAllowed(1);
    PENALTY_IncSkatersAllowed(1);
    PENALTY_IncSkatersAllowed(1);
    EXPECT_EQ(Allowed(1), 5);
}

TEST_F(PenaltyBox, APowerPlayGoalEndsOnlyTheShortestMinor) {
    PENALTY_Add(true, 120, 1, 1, true, 20);
    PENALTY_Add(true, 90, 1, 2, true, 20);
    PENALTY_Add(false, 300, 1, 3, true, 30); // waits: team 1 at three
    PENALTY_PowerPlayGoal(1);                // a short-handed goal: nothing
    EXPECT_EQ(world.recorder.Of(77).size(), 0u);
    PENALTY_PowerPlayGoal(0);
    EXPECT_EQ(Slot(1, 2).active, 0);
    EXPECT_EQ(SKATER_Get(22)->servesPenalty, 255); // released: the major starts
    EXPECT_EQ(Slot(1, 3).queue, 0);
    EXPECT_EQ(Allowed(1), 3);
    PENALTY_PowerPlayGoal(0);
    EXPECT_EQ(Slot(1, 1).active, 0);
    EXPECT_EQ(Allowed(1), 4);
    ASSERT_EQ(world.recorder.Of(75).size(), 1u);
    EXPECT_EQ(world.recorder.Of(75)[0]->args[0], 21);
    PENALTY_PowerPlayGoal(0); // only the major runs: it stays
    EXPECT_EQ(Slot(1, 3).active, 1);
    ASSERT_EQ(world.recorder.Of(73).size(), 1u);
    EXPECT_EQ(world.recorder.Of(73)[0]->args[0], 23);
    EXPECT_EQ(world.recorder.Of(77).size(), 3u);
}

TEST_F(PenaltyBox, PowerPlayTimeLeftBySituation) {
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 0);
    PENALTY_Add(true, 100, 1, 1, true, 20);
    PENALTY_Add(true, 120, 1, 1, true, 20); // a double minor: the second waits in slot 1
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 220);
    PENALTY_Add(true, 50, 1, 2, true, 20); // two short, nobody waiting: the shortest
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 50);
    PENALTY_Add(false, 300, 1, 3, true, 30); // one waiting: the longer running one
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 220);
    PENALTY_Add(true, 120, 1, 4, true, 20); // two waiting: shortest + waiting - last
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 50 + 300 + 120 - 120);
    MATCHSW_SetShortHanded(1, true); // a switched team: no power-play time
    EXPECT_EQ(AI_GetPowerPlayTimeLeft(), 0);
}

TEST(PenaltyListRecords, CountOutOfRangeTakesNoRecord) {
    // A restored snapshot can hold any count; the list takes nothing then.
    for (std::int32_t bad : {-16777216, -1, PenaltyList::kCapacity, 1 << 30}) {
        PenaltyList list;
        list.count = bad;
        list.Add(0, 3, 24, 0);
        EXPECT_EQ(list.count, bad);
        EXPECT_EQ(list.teampenalties[0], 0);
    }
    PenaltyList list;
    list.Add(1, 3, 24, 0);
    list.Add(1, 3, 21, 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.teampenalties[1], 1);
}

} // namespace
