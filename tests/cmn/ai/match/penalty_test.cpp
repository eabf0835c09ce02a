#include "cmn/ai/match/penalty.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/matchsw.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/bench.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <cstring>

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
    for (std::uint8_t bad :
         {std::uint8_t{PenaltyList::kCapacity}, std::uint8_t{200}, std::uint8_t{255}}) {
        PenaltyList list{};
        list.count = bad;
        EXPECT_EQ(list.Add(0, 3, 24, 2), -1);
        EXPECT_EQ(list.count, bad);
        EXPECT_EQ(list.teampenalties[0], 0);
    }
}

// The whistle's assessment of what the referee called.
class PenaltyAssess : public PenaltyBox {
protected:
    void SetUp() override {
        PenaltyBox::SetUp();
        PENALTY_ClearLists();
        savedOptions = GAMEOPT_GetWord();
        MATCH().stoppage = 1; // at the whistle: no clock second runs
    }
    void TearDown() override {
        GAMEOPT_SetWord(savedOptions);
        PenaltyBox::TearDown();
    }
    static void Call(int handle, int code, int severity) {
        PENALTY_CallInfraction(SKATER_Get(handle), code, severity);
    }
    static void SetRefType(std::uint32_t type) {
        GAMEOPT_SetWord((GAMEOPT_GetWord() & ~(3u << 25)) | type << 25);
    }
    std::uint32_t savedOptions = 0;
};

TEST_F(PenaltyAssess, OneMinorEachAtFullStrengthCountsOnlyUnderRefTypeOne) {
    struct Case {
        std::uint32_t refType;
        int counts, allowed;
    };
    for (const Case& c : {Case{0, 0, 5}, Case{1, 1, 4}}) {
        SCOPED_TRACE(c.refType);
        PENALTY_ClearBook();
        COACH_Get(0)->skatersAllowed = COACH_Get(1)->skatersAllowed = 5;
        SetRefType(c.refType);
        Call(2, 24, 2);
        Call(23, 22, 2);
        PENALTY_Assess();
        EXPECT_EQ(Slot(0, 2).counts, c.counts);
        EXPECT_EQ(Slot(1, 3).counts, c.counts);
        EXPECT_EQ(Slot(0, 2).secondsLeft, 120);
        EXPECT_EQ(Allowed(0), c.allowed);
        EXPECT_EQ(Allowed(1), c.allowed);
        EXPECT_EQ(SKATER_Get(2)->leaveState, 2);
        EXPECT_EQ(SKATER_Get(23)->leaveState, 2);
        EXPECT_EQ(PENALTY_GetList().count, 0); // the list is used up
    }
    EXPECT_EQ(world.recorder.Of(77).size(), 0u);
}

TEST_F(PenaltyAssess, TheTeamWithMoreMinorsIsShortHandedByTheDifference) {
    Call(1, 24, 2);
    Call(1, 22, 2); // his second minor: one double minor
    Call(4, 21, 2);
    Call(25, 22, 2);
    PENALTY_Assess();
    // Team 0 called three minors, team 1 one: two count, the rest matches.
    EXPECT_EQ(Slot(0, 1).counts, 1);
    EXPECT_EQ(Slot(0, 1, 1).counts, 1);
    EXPECT_EQ(Slot(0, 1, 1).active, 1);
    EXPECT_EQ(Slot(0, 4).counts, 0);
    EXPECT_EQ(Slot(1, 5).counts, 0);
    EXPECT_EQ(Allowed(0), 4); // the double minor's second half waits in his slot 1
    EXPECT_EQ(Allowed(1), 5);
    ASSERT_EQ(world.recorder.Of(77).size(), 1u);
    EXPECT_EQ(world.recorder.Of(77)[0]->args[0], 1);
    EXPECT_EQ(PENALTY_GetInfractionCount(0), 2); // two players of team 0 sit
}

TEST_F(PenaltyAssess, MajorsAndMisconducts) {
    Call(3, 27, 8);
    Call(24, 27, 8);
    Call(5, 30, 8);
    Call(26, 25, 16);
    PENALTY_Assess();
    EXPECT_EQ(Slot(0, 3).secondsLeft, 300); // team 0's extra major counts
    EXPECT_EQ(Slot(0, 3).counts + Slot(0, 5).counts, 1);
    EXPECT_EQ(Slot(1, 4).counts, 0);
    EXPECT_EQ(Slot(1, 4).secondsLeft, 300);
    EXPECT_EQ(Allowed(0), 4);
    EXPECT_EQ(Slot(1, 6).secondsLeft, 600); // the misconduct: out of the game
    EXPECT_EQ(Slot(1, 6).counts, 0);
    EXPECT_EQ(SKATER_Get(26)->leaveState, 3);
    EXPECT_EQ(PENALTY_Book().outOfGame, 27);
    EXPECT_EQ(PENALTY_Book().boxed[0], 4); // the first sent to the box, handle + 1
}

TEST_F(PenaltyAssess, TheListHoldsTenAndNamesAPlayersEarlierEntry) {
    EXPECT_EQ(PENALTY_CallInfraction(SKATER_Get(1), 21, 2), -1);
    EXPECT_EQ(PENALTY_CallInfraction(SKATER_Get(2), 21, 2), -1);
    EXPECT_EQ(PENALTY_CallInfraction(SKATER_Get(1), 21, 16), 0);
    for (int i = 3; i < 10; ++i)
        PENALTY_CallInfraction(SKATER_Get(20 + i), 21, 2);
    EXPECT_EQ(PENALTY_GetList().count, 10);
    EXPECT_EQ(PENALTY_CallInfraction(SKATER_Get(30), 21, 2), -1);
    EXPECT_EQ(PENALTY_GetList().count, 10);
    EXPECT_EQ(PENALTY_GetInfractionCount(0), 2);
    EXPECT_EQ(PENALTY_GetInfractionCount(1), 7);
    // Unknown severities take their highest known bit.
    EXPECT_EQ(PENALTY_MapSeverity(24), 16);
    EXPECT_EQ(PENALTY_MapSeverity(1), 2);
    EXPECT_EQ(PENALTY_MapSeverity(0), 0);
}

TEST_F(PenaltyAssess, AGoalCancelsAMinorCalledButNotAssessed) {
    Call(22, 24, 2);
    Call(23, 24, 2);
    PENALTY_PowerPlayGoal(0); // even strength: no one released
    EXPECT_EQ(PENALTY_GetList().records[0].flags, 0);
    EXPECT_EQ(PENALTY_GetList().records[0].reason, 5);
    EXPECT_EQ(PENALTY_GetList().records[1].flags, 2);
    EXPECT_EQ(PENALTY_GetInfractionCount(1), 1);
    PENALTY_Assess();
    EXPECT_EQ(Slot(1, 2).active, 0);
    EXPECT_EQ(Slot(1, 3).counts, 1);
    EXPECT_EQ(Allowed(1), 4);
}

TEST_F(PenaltyAssess, ATeammateServesEarlierPenaltiesWhenANonCountingOneFollows) {
    // Players 0..7 kill penalties; of the rest the weakest serves.
    std::uint8_t* lineup = reinterpret_cast<std::uint8_t*>(&g_GameData.team[0].forwardLines);
    for (int i = 0; i < 8; ++i)
        lineup[38 + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 18; ++i)
        for (int r : {0, 4, 5, 6, 8})
            SKATER_Get(i)->current[r] = static_cast<std::uint8_t>(i == 9 ? 60 : i == 12 ? 50 : 80);
    Call(12, 25, 2); // in the list: passed over
    PENALTY_Add(true, 120, 0, 10, true, 24);
    PENALTY_Add(false, 600, 0, 10, false, 0);
    Skater* server = SKATER_Get(9);
    EXPECT_EQ(server->servesPenalty, 1);
    EXPECT_EQ(server->leaveState, 2);
    EXPECT_EQ(Slot(0, 9).counts, 1);
    EXPECT_EQ(Slot(0, 9).secondsLeft, 120);
    EXPECT_EQ(Slot(0, 10).counts, 0); // his own copy no longer counts
    EXPECT_EQ(Slot(0, 10, 1).secondsLeft, 600);
    EXPECT_EQ(Allowed(0), 4);
}

TEST_F(PenaltyAssess, AGoaliesPenaltyIsServedByTheFirstSkaterOfTheChain) {
    TeamLineup* l = TEAMLINEUP_Get(0);
    Skater* g = SKATER_Get(18);
    g->ownLineup = l;
    g->team = 0;
    l->onIceChain = g;
    g->next = SKATER_Get(4);
    SKATER_Get(4)->servesPenalty = 1; // already serving: passed over
    SKATER_Get(4)->next = SKATER_Get(2);
    SKATER_Get(2)->next = nullptr;
    Call(18, 24, 2);
    Call(18, 24, 2); // a double minor
    PENALTY_Assess();
    EXPECT_EQ(Slot(0, 18).active, 0);
    EXPECT_EQ(Slot(0, 2).active, 1);
    EXPECT_EQ(Slot(0, 2).counts, 1);
    EXPECT_EQ(SKATER_Get(2)->servesPenalty, 1);
    EXPECT_EQ(SKATER_Get(2)->leaveState, 2);
    EXPECT_EQ(g->leaveState, 0); // the goalie stays in his net
    EXPECT_EQ(Allowed(0), 4);
    // The log names the goalie, served by a teammate, and goes out as event 72.
    ASSERT_EQ(world.recorder.Of(72).size(), 1u);
    PenaltyLogEvent e;
    std::memcpy(&e, world.recorder.Of(72)[0]->payload.data(), sizeof e);
    EXPECT_EQ(e.entries[0].handlePlus1, 19);
    EXPECT_EQ(e.entries[0].flag, 1);
    EXPECT_EQ(e.entries[0].severity, 4);
    EXPECT_EQ(e.entries[1].handlePlus1, 0);
}

TEST_F(PenaltyAssess, TheLogKeepsOneEntryPerPlayerAndFlushesFiveToARecord) {
    for (int h = 0; h < 12; ++h)
        PENALTY_LogAdd(h, -1, 21, 2);
    PENALTY_LogAdd(3, -1, 39, 16);
    PENALTY_LogAdd(3, -1, 22, 2); // less severe: the misconduct stays
    PENALTY_FlushLog();
    ASSERT_EQ(world.recorder.Of(72).size(), 2u); // ten entries, five to a record
    PenaltyLogEvent e;
    std::memcpy(&e, world.recorder.Of(72)[0]->payload.data(), sizeof e);
    EXPECT_EQ(e.entries[3].code, 39);
    std::memcpy(&e, world.recorder.Of(72)[1]->payload.data(), sizeof e);
    EXPECT_EQ(e.entries[4].handlePlus1, 10);
    PENALTY_FlushLog(); // emptied by the flush
    EXPECT_EQ(world.recorder.Of(72).size(), 2u);
}

TEST_F(PenaltyAssess, TheCoachLogsEveryAssessedPenaltyWithTheClock) {
    g_GameData.logCount = 0;
    MATCH().secondsleft = 754; // 12:34
    MATCH().period = 1;
    Call(2, 24, 2);
    Call(23, 30, 16);
    PENALTY_Assess();
    ASSERT_EQ(g_GameData.logCount, 2);
    const std::uint8_t minor[8] = {12, 34, 1, 128, 0, 2, 24 - 21, 0};
    const std::uint8_t misconduct[8] = {12, 34, 1, 128, 1, 23, (30 - 21) | 0x80, 0};
    EXPECT_EQ(0, std::memcmp(g_GameData.log[0].bytes, minor, 8));
    EXPECT_EQ(0, std::memcmp(g_GameData.log[1].bytes, misconduct, 8));
    g_GameData.logCount = 0;
}

TEST_F(PenaltyAssess, NothingIsAssessedWhileAFightRuns) {
    Call(2, 24, 2);
    FIGHT_SetState(FIGHT_STATE_FIGHTING);
    PENALTY_Assess();
    FIGHT_SetState(FIGHT_STATE_NONE);
    EXPECT_EQ(Slot(0, 2).active, 0);
    EXPECT_EQ(PENALTY_GetList().count, 1);
}

} // namespace
