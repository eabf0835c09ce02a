#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "lib/platform/threads/timer.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The play-by-play speech queue of a match, opened by the speech banks' load
// on a virtual platform timer.
class SpeechQueue : public ::testing::Test {
protected:
    void SetUp() override {
        timer_.emplace();
        timer_->ticks(1000);
        data_ = g_GameData;
        match_ = MATCH();
        MATCH().secondsleft = 1200;
        ASSERT_TRUE(PBP_LoadSpeechBanks(false));
    }
    void TearDown() override {
        PBP_UnloadSpeechBanks();
        STREAMHOLD_Destroy();
        g_GameData = data_;
        MATCH() = match_;
        timer_.reset();
    }
    std::int32_t Queue(std::int32_t line, std::int32_t arg) {
        return PBP_QueueSpeech(line, 1, &arg);
    }

    std::optional<VirtualTimer> timer_;
    GameData data_{};
    MatchState match_{};
};

TEST_F(SpeechQueue, TheRingKeepsTheLast25TokensAndFindsThemByLineAndArguments) {
    for (std::int32_t i = 0; i < 25; ++i) {
        timer_->ticks(1);
        ASSERT_NE(Queue(100 + i, i), 0);
    }
    EXPECT_EQ(PBP_GetTokenArg(0, 0), 0);
    const std::int32_t since = TIMER_getcount() - 1000;
    EXPECT_EQ(PBP_FindRecentToken(100, since, 0, nullptr), 0);
    timer_->ticks(1);
    ASSERT_NE(Queue(200, 77), 0); // the 26th overwrites the first
    EXPECT_EQ(PBP_GetTokenArg(0, 0), 77);
    EXPECT_EQ(PBP_FindRecentToken(100, since, 0, nullptr), -1) << "line 100 is gone";
    EXPECT_EQ(PBP_FindRecentToken(200, since, 0, nullptr), 0);
    EXPECT_EQ(PBP_FindRecentToken(101, since, 0, nullptr), 1) << "the oldest surviving token";
    const std::int32_t match[1][2] = {{0, 5}}, miss[1][2] = {{0, 6}};
    EXPECT_EQ(PBP_FindRecentToken(105, since, 1, match), 5);
    EXPECT_EQ(PBP_FindRecentToken(105, since, 1, miss), -1);
    EXPECT_EQ(PBP_FindRecentToken(105, PBP_GetTokenTime(6), 0, nullptr), -1) << "older than since";
    // A count of 0 keeps the slot's old argument words.
    ASSERT_NE(PBP_QueueSpeech(300, 0, nullptr), 0);
    EXPECT_EQ(PBP_GetTokenArg(1, 0), 1);
    for (auto [token, arg] : {std::pair{-1, 0}, {25, 0}, {0, -1}, {0, 19}})
        EXPECT_EQ(PBP_GetTokenArg(token, arg), -1) << token << " " << arg;
    EXPECT_EQ(PBP_GetTokenTime(25), -1);
    EXPECT_EQ(PBP_FindTokenFrom(25, 100, 0, 0, nullptr), -1);
    PBP_FreeTokenList();
    EXPECT_EQ(Queue(1, 1), 0) << "no list, nothing queued";
    EXPECT_EQ(PBP_GetTokenTime(0), -1);
}

TEST_F(SpeechQueue, AHeldStreamDropsTheTokensOfAMatchButNotOfTheFrontEnd) {
    ASSERT_TRUE(STREAMHOLD_Create());
    STREAMHOLD_Get()->state = 2; // the held item is waiting for its stream
    EXPECT_EQ(Queue(10, 1), 0);
    EXPECT_EQ(PBP_FindRecentToken(10, -1, 0, nullptr), -1) << "not in the history either";
    PBP_CreateTokenList(10, true);
    EXPECT_NE(Queue(10, 1), 0);
    EXPECT_EQ(PBP_FindRecentToken(10, -1, 0, nullptr), 0);
}

TEST_F(SpeechQueue, TheRequestFilterPacesItsLines) {
    EXPECT_EQ(PBP_FilterRequest(16), 1) << "500 ticks since the open";
    EXPECT_EQ(PBP_FilterRequest(45), 1) << "period length 300 above 1200 clock seconds left";
    EXPECT_EQ(PBP_FilterRequest(68), 1);
    EXPECT_EQ(PBP_FilterRequest(45), 0) << "just said";
    EXPECT_EQ(PBP_FilterRequest(46), 0);
    MATCH().secondsleft = 1200 - 142; // more than 110 + 31 seconds on
    EXPECT_EQ(PBP_FilterRequest(46), 1);
    MATCH().secondsleft = 1300; // a new period's clock
    EXPECT_EQ(PBP_FilterRequest(45), 1);
    for (std::int32_t line : {78, 79, 160, 163})
        EXPECT_EQ(PBP_FilterRequest(line), 0) << line << ": nothing started yet";
    EXPECT_EQ(PBP_FilterRequest(5), 1);
    // Only play-by-play requests are filtered here.
    const std::int32_t other[1] = {std::int32_t(SPEECH_makeid(4, 4, 78))};
    EXPECT_EQ(PBP_OnRequestFilter(other), 1);
    const std::int32_t pbp[1] = {std::int32_t(SPEECH_makeid(0, 0, 78))};
    EXPECT_EQ(PBP_OnRequestFilter(pbp), 0);
}

TEST_F(SpeechQueue, TagsRememberTheLastSubjectAndValue) {
    // Tag 3: one report of a value, for 400 ticks.
    PBP_ReportTag(5, 3, 7);
    EXPECT_EQ(PBP_EvaluateTag(5, 3, 7), 1);
    EXPECT_EQ(PBP_EvaluateTag(5, 3, 8), 0);
    timer_->ticks(401);
    EXPECT_EQ(PBP_EvaluateTag(5, 3, 7), 0) << "too long ago";
    PBP_FilterRequest(5); // a new request resets the value memory at the next report
    PBP_ReportTag(5, 3, 9);
    EXPECT_EQ(PBP_EvaluateTag(5, 3, 9), 1);
    PBP_ReportTag(5, 3, 9);
    EXPECT_EQ(PBP_EvaluateTag(5, 3, 9), 0) << "said twice";
    // Tag 1: the same subject of the same line.
    EXPECT_EQ(PBP_EvaluateTag(76, 1, -1), 0);
    EXPECT_EQ(PBP_EvaluateTag(5, 1, -1), 1);
    PBP_ReportTag(5, 1, 12);
    EXPECT_EQ(PBP_EvaluateTag(5, 1, 12), 1);
    PBP_ReportTag(6, 1, 1); // another line forgets it; 1 is not remembered
    EXPECT_EQ(PBP_EvaluateTag(5, 1, 12), 0);
    // Tag 2: the line was queued more than 50 and at most 200 ticks ago.
    Queue(33, 0);
    EXPECT_EQ(PBP_EvaluateTag(33, 2, 0), 0);
    timer_->ticks(60);
    EXPECT_EQ(PBP_EvaluateTag(33, 2, 0), 1);
    timer_->ticks(200);
    EXPECT_EQ(PBP_EvaluateTag(33, 2, 0), 0);
    EXPECT_EQ(PBP_EvaluateTag(33, 9, 0), 0);
}

TEST_F(SpeechQueue, SpeechIdsComeFromTheSetup) {
    // As a league game's set-up writes them: the team's spoken name (team
    // code 1) apart from the bit fields of its first word (codes 4, 6, 7),
    // the player's (player code 2) apart from the position code and
    // appearance bits of his.
    CGameExecutor setup{&g_GameData};
    ASSERT_TRUE(setup.SetTeamValue(0, 1, 18));
    ASSERT_TRUE(setup.SetTeamValue(1, 1, 19));
    for (const int code : {4, 6, 7})
        ASSERT_TRUE(setup.SetTeamValue(1, code, 3));
    EXPECT_EQ(PBP_GetTeamSpeechId(0), 142);
    EXPECT_EQ(PBP_GetTeamSpeechId(1), 141);
    ASSERT_TRUE(setup.SetTeamValue(1, 1, 7));
    EXPECT_EQ(PBP_GetTeamSpeechId(0), 18);
    EXPECT_EQ(PBP_GetTeamSpeechId(2), -1);
    ASSERT_TRUE(setup.SetPlayerValue(1, 2, 3, 10017));
    ASSERT_TRUE(setup.SetPlayerValue(1, 1, 3, 5));
    ASSERT_TRUE(setup.SetPlayerValue(0, 2, 4, 0));
    ASSERT_TRUE(setup.SetPlayerValue(0, 1, 4, 2));
    EXPECT_EQ(PBP_GetHandleSpeechId(23), 17);
    EXPECT_EQ(PBP_GetActorSpeechId(23), 17);
    EXPECT_EQ(PBP_GetPlayerSpeechIdRaw(1, 3), 10017);
    EXPECT_EQ(PBP_GetHandleSpeechId(4), -1) << "no name";
    EXPECT_EQ(PBP_GetActorSpeechId(4), 0);
    for (std::int32_t handle : {-1, 40})
        EXPECT_EQ(PBP_GetHandleSpeechId(handle), -1) << handle;
    EXPECT_EQ(PBP_GetPlayerSpeechIdRaw(1, 20), -1);
    PBP_UnloadSpeechBanks();
    EXPECT_EQ(PBP_GetHandleSpeechId(23), -1) << "closed";
    EXPECT_EQ(PBP_GetTeamSpeechId(0), -1);
}

} // namespace
