#include "cmn/audio/crowdamb.h"

#include "audio_fixture.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/matchcues.h"
#include "cmn/gameinterface/gamedata.h"
#include "lib/sound/snd.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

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
    const std::uint8_t mode = g_GameData.gameMode;
    const struct {
        std::int16_t period, secondsleft;
        std::int32_t first, second;
        std::uint8_t kind;
        Levels levels;
    } cases[] = {
        {2, 30, 0, 1, 0, {0, 1000, 0}},   // the first team behind: all tension
        {2, 30, 2, 1, 0, {1000, 0, 0}},   // ahead or level: excitement
        {2, 90, 0, 1, 0, {0, 0, 0}},      // more than a minute left
        {3, 900, 0, 0, 0, {100, 100, 0}}, // overtime
        {0, 900, 0, 0, 4, {0, 0, 0}},     // an ordinary match kind
        {0, 900, 0, 0, 5, {200, 0, 0}},   // a match kind of 5 or more excites
        {2, 30, 0, 1, 9, {200, 1000, 0}}, // and adds to the late tension
        {3, 900, 0, 0, 7, {300, 100, 0}},
    };
    for (const auto& c : cases) {
        KORT_CrowdInit(); // a fresh crowd: nothing to decay from
        g_GameData.gameMode = c.kind;
        MATCH().period = c.period;
        MATCH().secondsleft = c.secondsleft;
        first->goals = c.first;
        second->goals = c.second;
        EXPECT_EQ(Update(), c.levels) << c.period << " " << c.secondsleft << " kind " << +c.kind;
    }
    g_GameData.gameMode = mode;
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

// The carrier's play as the crowd hears it: closeness to the net he attacks
// (800 at the net, 0 from 4800 away), the blue line at 1316, and a bonus by
// the class of his play for the side flag 0.
TEST_F(CrowdAmbienceTest, TheCarriersPlayGivesTensionAndExcitement) {
    const struct {
        std::uint32_t flags;
        std::uint8_t side;
        float z, distance;
        std::int32_t tension, excitement;
    } cases[] = {
        {0, 0, 2000, 0, 0, 800},          // at the net: full closeness
        {2, 0, 2000, 2400, 0, 400 + 200}, // halfway, class 1's bonus
        {0x8000, 0, 2000, 6000, 0, 500},  // beyond range: the class-2 bonus alone
        {16, 0, 100, 0, 0, 1000},         // 800 + 500, capped
        {256, 0, -1316, 0, 200, 350},     // own end: tension from the blue line
        {0x2000, 0, 2000, 4800, 0, 500},  // class 3
        {4, 1, 2000, 1200, 600, 0},       // the other side deep: tension, no bonus
        {0, 1, 658, 0, 0, 50},            // the other side short of the line
        {0x2002, 0, 2000, 4800, 0, 0},    // mixed flags belong to no class
    };
    for (const auto& c : cases) {
        CrowdCarrier carrier;
        carrier.actionflags = c.flags;
        carrier.side = c.side;
        carrier.z = c.z;
        carrier.attackdistance = c.distance;
        std::int32_t t = -1, e = -1;
        timer_->clock().advance_ms(1000);
        CROWD_ComputeReaction(carrier, &t, &e);
        EXPECT_EQ(t, c.tension) << c.flags << " " << int(c.side) << " " << c.z;
        EXPECT_EQ(e, c.excitement) << c.flags << " " << int(c.side) << " " << c.z;
    }
}

// Cheers for the carrier come at most every 25 ms, and the second cheer of
// one kind of play in a row makes the next wait up to a third of a second.
TEST_F(CrowdAmbienceTest, TheCarrierIsCheeredAtAPace) {
    CrowdCarrier carrier;
    carrier.actionflags = 2; // class 1: the high cheer
    carrier.z = 2000;
    std::int32_t t = 0, e = 0;
    const auto cheers = [&](std::int32_t ms) {
        timer_->clock().advance_ms(ms);
        const std::size_t before = Starts("C_CheerHighEvent").size();
        CROWD_ComputeReaction(carrier, &t, &e);
        return Starts("C_CheerHighEvent").size() - before;
    };
    EXPECT_EQ(cheers(100), 1u);
    EXPECT_EQ(cheers(10), 0u) << "within 25 ms of the last";
    EXPECT_EQ(cheers(30), 1u) << "the first of a kind did not wait";
    EXPECT_EQ(cheers(400), 1u) << "the wait is below 325 ms";
    carrier.actionflags = 1; // class 2: the medium cheer
    timer_->clock().advance_ms(400);
    CROWD_ComputeReaction(carrier, &t, &e);
    EXPECT_EQ(Starts("C_CheerMed_Event").size(), 1u);
    carrier.side = 1; // the other side's carrier is never cheered
    carrier.actionflags = 2;
    EXPECT_EQ(cheers(400), 0u);
}

// Through the update: the puck's carrier moves the crowd; without a carrier
// the levels decay.
TEST_F(CrowdAmbienceTest, TheUpdateFollowsThePucksCarrier) {
    ASSERT_TRUE(AI_InitObjects());
    AI_ResetAndInitObjects();
    AI_ResetControlRecords();
    const Skater savedSkater = *SKATER_Get(4);
    AI_BindSkaterLinks(4);
    const bool hadPuck = PUCK_Get() != nullptr;
    if (!hadPuck)
        PUCK_Create(true);
    tPuck* puck = PUCK_Get();
    Skater* s = SKATER_Get(4);
    ASSERT_TRUE(puck && s && s->actor);
    const tPuck savedPuck = *puck;
    s->actor->attacksPositive = 0;
    s->position[2] = -1316;              // deep in his own end: tension 200
    AI_GetControlRecord(4)->flags = 256; // class 256: excitement 350
    puck->owner = 4;
    EXPECT_EQ(Update(), (Levels{350, 200, 0}));
    puck->owner = -1;
    EXPECT_EQ(Update(), (Levels{280, 190, 0}));
    *puck = savedPuck;
    *s = savedSkater;
    if (!hadPuck)
        PUCK_Create(false);
    AI_ResetControlRecords();
    AI_DestroyObjects();
}

// The chant's loudness follows the crowd's tension through the level table
// that the audio program streams back: only a whole "RMSc" record is taken,
// once, and a new chant waits for the table again.
TEST_F(CrowdAmbienceTest, TheChantLevelComesFromTheStreamedTable) {
    CROWD_StartChant(84);
    ASSERT_TRUE(CROWD_IsChanting());
    std::vector<std::uint8_t> record = {'R', 'M', 'S', 'c'};
    for (int i = 0; i < 128; ++i)
        for (int b = 0; b < 4; ++b)
            record.push_back(std::uint8_t(((i == 3 ? 700 : i * 10) >> (8 * b)) & 0xFF));
    CROWD_SetAmbience(0, 350, 0);
    const auto send = [](std::int32_t kind, const std::vector<std::uint8_t>& block,
                         std::size_t length) {
        SND_sendevent(SndEvent{kind, block.data(), std::int32_t(length), 0});
    };
    std::vector<std::uint8_t> wrongTag = record;
    wrongTag[3] = 'C';
    send(2, record, record.size());     // not a stream header
    send(3, record, record.size() - 1); // short of the table
    send(3, wrongTag, wrongTag.size()); // another record
    CROWD_UpdateChant();
    EXPECT_EQ(CROWD_GetChantLevel(), 0) << "the start value until the table comes";
    send(3, record, record.size());
    CROWD_UpdateChant();
    EXPECT_EQ(CROWD_GetChantLevel(), 511) << "700 is clamped to 511";
    CROWD_SetAmbience(0, 1000, 0);
    CROWD_UpdateChant();
    EXPECT_EQ(CROWD_GetChantLevel(), 100);
    CROWD_StopChant();
    CROWD_StartChant(84);
    CROWD_UpdateChant();
    EXPECT_EQ(CROWD_GetChantLevel(), 0) << "a new chant waits for the table";
    CROWD_StopChant();
}

} // namespace
