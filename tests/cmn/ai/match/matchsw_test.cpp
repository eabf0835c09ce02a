/*
 * Checks the manual match switches: a team playing short-handed, a sudden end on the next goal,
 * and a player taken out of the game and brought back. The fixture builds the objects, rink and
 * bench seats, clears the switches and stops play, so each test starts from the same state and
 * then reads the effect in the coach, match and skater records.
 */
#include "cmn/ai/match/matchsw.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiarena.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

class Switches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        BENCH_InitSeats();
        MATCHSW_Clear();
        MATCH().stoppage = 1;
    }
    FakeAIWorld world;
};

// A team counts as short-handed only while its own switch is set and the other's is clear. With
// both set neither counts; once team 0's is cleared, team 1's earlier switch takes effect without
// being set again.
TEST_F(Switches, ShortHandedNeedsTheOtherTeamsSwitchClear) {
    const std::int32_t before = GAMESTATE_Get();
    MATCHSW_SetShortHanded(0, true);
    EXPECT_TRUE(MATCHSW_IsShortHanded(0));
    EXPECT_FALSE(MATCHSW_IsShortHanded(1));
    EXPECT_EQ(COACH_Get(0)->skatersAllowed, 4);
    EXPECT_NE(GAMESTATE_Get(), before); // stopped play goes through the whistle at once
    MATCHSW_SetShortHanded(1, true);
    EXPECT_FALSE(MATCHSW_IsShortHanded(0));
    EXPECT_FALSE(MATCHSW_IsShortHanded(1));

    MATCHSW_SetShortHanded(0, false);
    MATCHSW_SetShortHanded(0, false); // already 5: stays 5
    EXPECT_EQ(COACH_Get(0)->skatersAllowed, 5);
    EXPECT_TRUE(MATCHSW_IsShortHanded(1));
    MATCHSW_SetShortHanded(2, true); // no such team
}

TEST_F(Switches, TheArmedByteAloneDoesNotEndThePeriod) {
    // Third period, 100 seconds left, team 0 ahead: the period check waits
    // for the clock until an armed sudden end has seen a goal.
    MATCH().period = 2;
    MATCH().secondsleft = 100;
    MATCH().ticksleft = 5;
    COACH_Get(0)->goals = 1;
    COACH_Get(1)->goals = 0;
    // A goal noted before arming is not remembered: arming afterwards leaves the end not due, and
    // only the next noted goal makes it so.
    MATCHSW_NoteGoal();
    EXPECT_FALSE(MATCHSW_SuddenEndDue());
    MATCHSW_Get().suddenArmed = 1;
    EXPECT_FALSE(MATCHSW_SuddenEndDue());
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(0), 1);
    MATCHSW_NoteGoal();
    EXPECT_TRUE(MATCHSW_SuddenEndDue());
    EXPECT_EQ(GAMEFLOW_CheckPeriodEnd(0), 0); // decided now
    MATCHSW_Clear();
    EXPECT_FALSE(MATCHSW_SuddenEndDue());
}

TEST_F(Switches, OutOfGameMarksThePlayerAndBackSendsHimToTheBench) {
    Skater* s = SKATER_Get(23);
    // Starts from values that differ from the expected 0 and 1, so the checks below prove that
    // coming back resets the assignment.
    s->role->assignment = 3;
    s->role->assignmentFresh = 0;
    MATCHSW_SetOutOfGame(3, 1, true);
    EXPECT_EQ(s->outOfGame, 1);
    EXPECT_EQ(s->words11[1], 1);
    MATCHSW_SetOutOfGame(3, 1, false);
    EXPECT_EQ(s->outOfGame, 0);
    EXPECT_EQ(s->leaveState, 1);
    EXPECT_GE(BENCH_FindBenchSeat(1, 23), 0);
    EXPECT_EQ(s->role->assignment, 0);
    EXPECT_EQ(s->role->assignmentFresh, 1);
    MATCHSW_SetOutOfGame(20, 1, true); // no such player
}

} // namespace
