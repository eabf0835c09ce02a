#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/linechg.h"
#include "cmn/gameinterface/gamedata.h"
#include "support/ai_world.h"
#include "support/program_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A new match on the program's tick, in live play a few ticks after the
// opening face-off.
void ToLivePlay(FakeAIWorld& world, ProgramTick& program) {
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_LIVE, 2000));
    program.RunTicks(3);
    world.recorder.Clear();
}

TEST(GameFlowRequests, GoalieWhistleIsIgnoredInLivePlayAndAtZero) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    GAMEFLOW_RequestGoalieWhistle();
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_LIVE);
    EXPECT_EQ(g_GameFlow.flags & GF_GOALIEWHISTLE, 0u);
    GAMEFLOW_OnStoppage(5);
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
    MATCH().secondsleft = 0;
    MATCH().ticksleft = 0;
    GAMEFLOW_RequestGoalieWhistle(); // the clock reads zero
    EXPECT_EQ(g_GameFlow.flags & GF_PLAYHELD, 0u);
    MATCH().secondsleft = 500;
    GAMEFLOW_RequestGoalieWhistle(); // in the stoppage: held, no new state
    EXPECT_NE(g_GameFlow.flags & GF_PLAYHELD, 0u);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
    ASSERT_TRUE(program.RunUntilState(GAME_STATE_WHISTLE, 2000));
    // In the whistle: the AI's whistle and the whistle again, which with the
    // windows closed goes straight on to the next face-off. The AI's whistle
    // shows as its coach's call: side 0's beaten goalie makes way for the
    // backup (four goals down by the match seed's margin).
    const std::int32_t margin = static_cast<std::int32_t>(g_GameData.seed % 3);
    COACH_Get(0)->goals = 0;
    COACH_Get(1)->goals = static_cast<std::int16_t>(margin + 4);
    ASSERT_EQ(COACH_Get(0)->goalieInNet, SKATER_Get(18));
    SKATER_Get(18)->stats->goalsAgainst = static_cast<std::uint8_t>(margin + 4);
    SKATER_Get(19)->stats->goalsAgainst = 0;
    std::uint8_t* goalies = reinterpret_cast<std::uint8_t*>(&g_GameData.team[0].forwardLines) + 52;
    goalies[0] = 18; // the starting goalie, then the backup
    goalies[1] = 19;
    GAMEFLOW_RequestGoalieWhistle();
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_FACEOFF);
    EXPECT_EQ(goalies[0], 19);
    EXPECT_EQ(goalies[1], 18);
    EXPECT_EQ(COACH_Get(0)->goalieInNet, SKATER_Get(19));
}

TEST(GameFlowRequests, QuickAndGoalieChangeWhistles) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    COACH_Get(0)->storyteam = 7;
    GAMEFLOW_QuickWhistle(12);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_FACEOFF); // through the whistle
    ASSERT_EQ(world.recorder.Of(103).size(), 1u);
    EXPECT_EQ(world.recorder.Of(103)[0]->args, (std::vector<std::int32_t>{7, 86, 12, -1}));
    EXPECT_NE(g_GameFlow.flags & GF_REOPENLINES, 0u);
    GAMEFLOW_Resume(1); // reopens the line changes and clears the flag
    EXPECT_EQ(g_GameFlow.flags & GF_REOPENLINES, 0u);

    GAMEFLOW_GoalieChangeWhistle(38, 5);
    ASSERT_EQ(world.recorder.Of(106).size(), 1u);
    GoalieChangeRecord r;
    std::memcpy(&r, world.recorder.Of(106)[0]->payload.data(), sizeof r);
    EXPECT_EQ(r.side, 1);
    EXPECT_EQ(r.handle, 38);
    EXPECT_EQ(r.value, 5);
}

TEST(GameFlowRequests, ResumeAnnouncesTheDeferredExtraAttacker) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    SKATER_Get(25)->identifier = 4711;
    GAMEFLOW_SetGoalieAnnouncement(25, 1);
    GAMEFLOW_SetAudioCuePending();
    CUE_Clear();
    GAMEFLOW_Resume(1);
    ASSERT_EQ(world.recorder.Of(44).size(), 1u);
    EXPECT_EQ(world.recorder.Of(44)[0]->args[0], 4711);
    EXPECT_EQ(g_GameFlow.goalieann[2], 0);
    const std::vector<CueAudio>& calls = CUE_Current().Of<CueAudio>();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const CueAudio& c) { return c.call == AudioCall::PendingCue; }),
              1);
    GAMEFLOW_Resume(1); // once only
    EXPECT_EQ(world.recorder.Of(44).size(), 1u);
}

TEST(GameFlowRequests, StoryStartPermission) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    g_GameFlow.flags |= GF_PLAYHELD;
    EXPECT_FALSE(GAMEFLOW_TryStartStory());
    g_GameFlow.flags &= ~GF_PLAYHELD;
    GAMEFLOW_RequestReplay();
    EXPECT_FALSE(GAMEFLOW_TryStartStory()); // deferred: the request is acknowledged
    EXPECT_EQ(g_GameFlow.replayrequest, 2);
    EXPECT_NE(g_GameFlow.flags & GF_STORYDEFERRED, 0u);
    EXPECT_TRUE(GAMEFLOW_TryStartStory());
    EXPECT_EQ(world.recorder.Of(100).size(), 1u);
    EXPECT_EQ(g_GameFlow.flags & GF_STORYDEFERRED, 0u);
}

TEST(GameFlowRequests, PendingPauseIsAppliedOnlyWhenArmed) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    GAMEFLOW_SetPendingPause(4);
    GAMEFLOW_ApplyPendingPause(); // not armed yet
    EXPECT_EQ(GAMEFLOW_GetPendingPause(), 4);
    program.Tick(); // live play arms it
    EXPECT_EQ(g_GameFlow.pendingarmed, 1);
    GAMEFLOW_ApplyPendingPause();
    EXPECT_EQ(GAMEFLOW_GetPendingPause(), 0);
    EXPECT_EQ(g_GameFlow.pendingarmed, 0);
}

// A goalie a person pulls tells the match flow he leaves: in a stoppage play
// is held for the goalie whistle; putting him back, or the computer's own
// pull (no announcement), asks nothing.
TEST(GameFlowRequests, AGoalieLeavingHisNetHoldsTheStoppage) {
    FakeAIWorld world;
    ProgramTick program(world);
    ToLivePlay(world, program);
    GAMEFLOW_OnStoppage(5);
    ASSERT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
    MATCH().secondsleft = 500;
    Coach* c = COACH_Get(0);
    Skater* g = SKATER_Get(18);
    c->goalieInNet = g;
    TEAMLINEUP_Get(0)->slot[0] = g;
    g_GameFlow.flags &= ~GF_PLAYHELD;
    LINECHG_ToggleGoaliePulled(0, 0); // the computer's pull: no notification
    ASSERT_EQ(c->goalieInNet, nullptr);
    EXPECT_EQ(g_GameFlow.flags & GF_PLAYHELD, 0u);
    LINECHG_ToggleGoaliePulled(0, 0); // back in net
    ASSERT_EQ(c->goalieInNet, g);
    TEAMLINEUP_Get(0)->slot[0] = g;
    LINECHG_ToggleGoaliePulled(0, 1);
    ASSERT_EQ(c->goalieInNet, nullptr);
    ASSERT_EQ(world.recorder.Of(44).size(), 1u);
    EXPECT_NE(g_GameFlow.flags & GF_PLAYHELD, 0u);
    EXPECT_EQ(GAMESTATE_Get(), GAME_STATE_STOPPAGE);
}

} // namespace
