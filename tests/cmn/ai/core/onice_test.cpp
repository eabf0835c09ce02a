#include "cmn/ai/core/onice.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/seats.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OnIce : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AI_InitObjects());
        AIARENA_SetRinkSize();
        BENCH_InitSeats();
        AI_ClearOnIceTables();
        for (int h = 0; h < 40; ++h)
            AIOBJ_SendOffIce(P(h), 1);
    }
    static Skater* P(int h) { return SKATER_Get(h); }
    // Team t's goalie (handle t x 20 + 18) and five skaters at codes 0..5.
    static void Line(int team, int first) {
        AI_SetOnIcePlayer(team * 6, P(team * 20 + 18), 0);
        for (int i = 1; i < 6; ++i)
            AI_SetOnIcePlayer(team * 6 + i, P(team * 20 + first + i - 1), i);
    }
    static std::vector<int> List() {
        std::vector<int> out;
        const AIActorList& l = AI_GetActorList();
        for (int i = 0; i < l.count; ++i) {
            out.push_back(l.skaters[i]->handle);
            EXPECT_EQ(l.actors[i], AIOBJ_Get(l.skaters[i]->handle));
        }
        return out;
    }
    FakeAIWorld world;
};

TEST_F(OnIce, EnteredPlayersFillTablesSlotsSeatsAndTheTickList) {
    Line(0, 0);
    Line(1, 5);
    EXPECT_FALSE(AI_OnIceTablesEqual());
    EXPECT_TRUE(AI_IsPending(P(3)));
    EXPECT_FALSE(AI_IsOnIce(P(3)));
    AI_SyncOnIceTable();
    EXPECT_TRUE(AI_OnIceTablesEqual());
    EXPECT_TRUE(AI_IsOnIce(P(3)));
    EXPECT_EQ(AI_OnIceFlags().changed, 1);
    EXPECT_EQ(P(3)->status, 2);
    EXPECT_EQ(BENCH_FindBenchSeat(0, 3), -1);
    EXPECT_EQ(AIOBJ_Get(3)->shown, 1);
    EXPECT_EQ(TEAMLINEUP_Get(1)->slot[2], P(26));
    EXPECT_EQ(AI_FindPendingByPosition(1, 2), 26);
    EXPECT_EQ(AI_FindPendingByPosition(1, 6), -1);

    AI_ApplyOnIceTable();
    EXPECT_EQ(AI_OnIceFlags().changed, 0);
    EXPECT_EQ(List(), (std::vector<int>{38, 25, 26, 27, 28, 29, 18, 0, 1, 2, 3, 4}));
    EXPECT_EQ(P(2)->role->position, 3);
    EXPECT_EQ(P(2)->role->assignment, 0);
    // Each dressed player holds a strategy position matching his index.
    const TeamLineup* l = TEAMLINEUP_Get(0);
    for (int i = 0; i < 6; ++i) {
        const Skater* s = l->slot[i];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(l->strategyPositions[s->role->strategyPosition], s);
    }
    // The chain runs from slot 6 down: its head is the last dressed slot.
    EXPECT_EQ(l->onIceChain, P(4));
}

TEST_F(OnIce, PuttingAPlayerInPositionZeroMakesHimTheGoalieInNet) {
    Coach* c = COACH_Get(1);
    c->goalie = c->goalieInNet = nullptr;
    g_GameData.sideSettings[1] = 1u << 11 | 3u; // pulled, and the sliders
    P(33)->role->assignment = 2;
    c->PutOnIce(P(33), 6); // the extra attacker changes neither
    EXPECT_EQ(c->goalieInNet, nullptr);
    EXPECT_NE(g_GameData.sideSettings[1] & 1u << 11, 0u);
    EXPECT_EQ(P(33)->role->assignment, 0);
    EXPECT_EQ(P(33)->role->assignmentFresh, 1);
    c->PutOnIce(P(39), 0);
    EXPECT_EQ(c->goalie, P(39));
    EXPECT_EQ(c->goalieInNet, P(39));
    EXPECT_EQ(g_GameData.sideSettings[1], 3u);
    EXPECT_EQ(TEAMLINEUP_Get(1)->slot[0], P(39));
}

TEST_F(OnIce, DressingCountsSkaterSlotsTakesTheReplacedPositionAndCuesTheStory) {
    Coach* c = COACH_Get(0);
    TeamLineup* l = TEAMLINEUP_Get(0);
    l->ClearSlots();
    for (Skater*& p : l->strategyPositions)
        p = nullptr;
    world.recorder.Clear();
    c->PutOnIce(P(18), 0); // the goalie slot is not counted
    c->PutOnIce(P(0), 1);
    c->PutOnIce(P(1), 2);
    c->PutOnIce(P(1), 2); // already there
    EXPECT_EQ(l->occupied, 2);
    EXPECT_EQ(l->strategyPositions[0], P(18));
    EXPECT_EQ(l->strategyPositions[1], P(0));
    EXPECT_EQ(l->strategyPositions[2], P(1));
    // A replacement takes the strategy position of the player he replaces.
    c->PutOnIce(P(5), 1);
    EXPECT_EQ(l->occupied, 2);
    EXPECT_EQ(l->strategyPositions[1], P(5));
    EXPECT_EQ(P(5)->role->strategyPosition, 1);
    // The goalie as extra attacker counts as a skater: replacing him counts again.
    c->PutOnIce(P(19), 6);
    EXPECT_EQ(l->occupied, 3);
    c->PutOnIce(P(6), 6);
    EXPECT_EQ(l->occupied, 4);
    l->ClearSlot(0);
    l->ClearSlot(6);
    l->ClearSlot(6); // already empty
    EXPECT_EQ(l->occupied, 3);
    // Every dressing told the story, the player's team, cue 54 and his handle.
    const auto cues = world.recorder.Of(103);
    ASSERT_EQ(cues.size(), 7u);
    EXPECT_EQ(cues[4]->args[0], 0);
    EXPECT_EQ(cues[4]->args[1], 54);
    EXPECT_EQ(cues[4]->args[2], 5);
}

TEST_F(OnIce, APlayerAlreadyOnTheIceKeepsHisEntry) {
    Line(0, 0);
    AI_SyncOnIceTable();
    // Player 1 (entry 2) is now asked for at entry 4 and a new one at 2.
    AI_SetOnIcePlayer(4, P(1), 4);
    AI_SetOnIcePlayer(2, P(7), 2);
    AI_SyncOnIceTable();
    EXPECT_EQ(AI_GetCurrentEntry(2), P(1));
    EXPECT_EQ(AI_GetPendingEntry(2), P(1));
    EXPECT_EQ(AI_GetPendingEntry(4), P(7));
    // The one leaving (player 3 at entry 4) only gets his leave assignment.
    EXPECT_EQ(AI_GetCurrentEntry(4), P(3));
    EXPECT_EQ(P(3)->leaveState, 1);
    EXPECT_EQ(P(3)->role->assignment, 1);
    // Once his entry is emptied he leaves the slot.
    AI_RemoveFromOnIceTable(P(7));
    AI_SyncOnIceTable();
    EXPECT_EQ(AI_GetCurrentEntry(4), nullptr);
    EXPECT_EQ(TEAMLINEUP_Get(0)->slot[4], nullptr);
}

TEST_F(OnIce, AHandleInTwoEntriesIsResolvedToOne) {
    Line(0, 0);
    AI_SyncOnIceTable();
    // A goalie is never swapped, so the goalie can end up in two entries.
    AI_OnIce().current[5] = 18;
    AI_SyncOnIceTable();
    int held = 0;
    for (int i = 0; i < ONICE_ENTRIES; ++i)
        held += AI_GetCurrentEntry(i) == P(18);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(AI_GetCurrentEntry(5), P(4));
}

TEST_F(OnIce, TakenOffIntoTheBoxAndOrderedOut) {
    Line(0, 0);
    AI_SyncOnIceTable();
    AI_TakeOffIce(P(2));
    EXPECT_FALSE(AI_IsOnIce(P(2)));
    EXPECT_FALSE(AI_IsPending(P(2)));
    EXPECT_EQ(P(2)->status, 0);
    EXPECT_EQ(P(2)->leaveState, 2);
    EXPECT_EQ(P(2)->place, 3);
    EXPECT_EQ(BENCH_FindBoxSeat(0, 2), 0);

    AI_OrderToPenaltyBox(P(3)); // the box's occupants move one seat along
    EXPECT_EQ(BENCH_FindBoxSeat(0, 2), 1);
    EXPECT_EQ(P(3)->leaveState, 2);
    AI_OrderOutOfGame(P(4));
    EXPECT_EQ(P(4)->leaveState, 3);
    EXPECT_FALSE(AI_IsPending(P(4)));
    AI_SetAssignmentPending(P(0));
    EXPECT_EQ(P(0)->role->assignment, 3);
}

TEST_F(OnIce, BackFromTheBoxAndReleasedServers) {
    Line(0, 0);
    AI_SyncOnIceTable();
    AI_TakeOffIce(P(2)); // entry 3 is free again
    AI_ReturnFromBox(P(2));
    EXPECT_EQ(AI_GetPendingEntry(3), P(2));
    EXPECT_EQ(AI_OnIce().pendingCode[3], 3);

    // A server marked 255 in box seat 1 leaves through seat 0, whose player
    // takes his seat.
    BENCH_InitSeats();
    BENCH_SeatInBox(0, 0, P(7), true);
    BENCH_SeatInBox(0, 1, P(8), true);
    P(8)->servesPenalty = 255;
    P(8)->leaveState = 2;
    AI_ReleaseServingPlayers();
    EXPECT_EQ(P(8)->servesPenalty, 0);
    EXPECT_EQ(P(8)->leaveState, 0);
    EXPECT_EQ(P(8)->place, 0);
    EXPECT_EQ(BENCH_FindBoxSeat(0, 8), -1);
    EXPECT_EQ(BENCH_FindBoxSeat(0, 7), 1);

    // The goalie slot's replacement: the pending player at his entry.
    AI_ApplyOnIceTable();
    EXPECT_EQ(AI_GetPendingReplacement(0), nullptr);
    AI_SetOnIcePlayer(0, P(19), 0);
    EXPECT_EQ(AI_GetPendingReplacement(0), P(19));
}

TEST_F(OnIce, AStayingPlayerDropsHisLeaveAssignment) {
    Line(1, 0);
    AI_SyncOnIceTable();
    g_GameData.sideSettings[1] = 0x800 | 0x5;
    ROLE_Get(38)->assignment = 1;
    ROLE_Get(21)->assignment = 2;
    AI_OnIceFlags().changed = 0;
    AI_SyncOnIceTable();
    EXPECT_EQ(ROLE_Get(38)->assignment, 0);
    EXPECT_EQ(ROLE_Get(21)->assignment, 0);
    EXPECT_EQ(ROLE_Get(21)->assignmentFresh, 1);
    EXPECT_EQ(g_GameData.sideSettings[1], 0x5u);
    EXPECT_EQ(AI_OnIceFlags().changed, 1);
}

} // namespace
