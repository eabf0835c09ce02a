#include "cmn/audio/crowdamb.h"

#include "audio_fixture.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/matchcues.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using Levels = std::array<std::int32_t, 3>; // excitement, tension, reaction

class CrowdAmbienceTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        saved_ = MATCH();
        MATCH().period = 0;
        MATCH().secondsleft = 1200;
        ASSERT_TRUE(AUDIO_StartGameAudio());
        // After the library's threads, before the crowd's timers.
        timer_.emplace();
        Listen();
        KORT_CrowdInit();
        ASSERT_TRUE(CROWD_IsReady());
    }
    void TearDown() override {
        CROWD_ShutdownAmbience();
        timer_.reset();
        MATCH() = saved_;
        AudioFixture::TearDown();
    }
    // One crowd update, 100 ms after the last.
    Levels Update() {
        timer_->clock().advance_ms(100);
        CROWD_Update();
        Levels l;
        CROWD_GetAmbience(l.data());
        return l;
    }
    std::optional<VirtualTimer> timer_;
    MatchState saved_{};
};

TEST_F(CrowdAmbienceTest, AStateLastsItsDurationThenTheLevelsDecay) {
    EXPECT_EQ(Starts("C_CrowdsEvents").size(), 1u) << "the bed starts with the match";
    CCrowdAudioState::SetState(31); // 500 ms of 1000, 1000, 1000
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Update(), (Levels{1000, 1000, 1000})) << "at " << (i + 1) * 100 << " ms";
    EXPECT_EQ(Update(), (Levels{930, 990, 990})) << "over: excitement falls by 70, the rest by 10";
    EXPECT_EQ(Update(), (Levels{860, 980, 980}));
    for (int i = 0; i < 120; ++i)
        Update();
    EXPECT_EQ(Update(), (Levels{0, 0, 0}));
    CCrowdAudioState::SetState(33); // no such state: ignored
    EXPECT_EQ(Update(), (Levels{0, 0, 0}));
}

TEST_F(CrowdAmbienceTest, LateInTheGameTheScoreMovesTheCrowd) {
    Coach* first = COACH_Get(0);
    Coach* second = COACH_Get(1);
    ASSERT_TRUE(first && second);
    const std::int32_t goals[2] = {first->goals, second->goals};
    const struct {
        std::int16_t period, secondsleft;
        std::int32_t first, second;
        Levels levels;
    } cases[] = {
        {2, 30, 0, 1, {0, 1000, 0}},   // the first team behind: all tension
        {2, 30, 2, 1, {1000, 0, 0}},   // ahead or level: excitement
        {2, 90, 0, 1, {0, 0, 0}},      // more than a minute left
        {3, 900, 0, 0, {100, 100, 0}}, // overtime
    };
    for (const auto& c : cases) {
        KORT_CrowdInit(); // a fresh crowd: nothing to decay from
        MATCH().period = c.period;
        MATCH().secondsleft = c.secondsleft;
        first->goals = c.first;
        second->goals = c.second;
        EXPECT_EQ(Update(), c.levels) << c.period << " " << c.secondsleft;
    }
    first->goals = goals[0];
    second->goals = goals[1];
}

// The match's reaction level goes out at once; the updates decay it.
TEST_F(CrowdAmbienceTest, TheMatchSetsTheReactionAtOnce) {
    CROWD_SetLevel(600, 1);
    Levels l;
    CROWD_GetAmbience(l.data());
    EXPECT_EQ(l, (Levels{0, 0, 600}));
    CROWD_SetLevel(1500, 0);
    CROWD_GetAmbience(l.data());
    EXPECT_EQ(l[2], 1000) << "clamped";
}

TEST_F(CrowdAmbienceTest, OneChantAtATimeAndNeverL) {
    CROWD_StartChant('L');
    EXPECT_FALSE(CROWD_IsChanting());
    CROWD_StartChant(84);
    CROWD_StartChant(90);
    const auto chants = Starts("C_ChantEvent");
    ASSERT_EQ(chants.size(), 1u);
    EXPECT_EQ(chants[0].args, (std::vector<std::int32_t>{0, 84, 0, 15000, 0}));
    CROWD_StopChant();
    EXPECT_FALSE(CROWD_IsChanting());
    CROWD_StartChant(200);
    ASSERT_EQ(Starts("C_ChantEvent").size(), 2u);
    EXPECT_EQ(Starts("C_ChantEvent")[1].args[1], 102) << "kinds are clamped";
}

} // namespace
