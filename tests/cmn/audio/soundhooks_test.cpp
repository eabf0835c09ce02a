/*
 * Sends marks and codes through the event manager and checks which sound events the audio hooks
 * play in answer. A test arranges who is tracked, near the puck or emphasised, sends with EVSend
 * on a hook channel, and reads the outcome through Log, which empties the record as it goes. Match
 * state, replay mode and emphasis are shared globals, so the fixture sets them before a test and
 * resets them after it. Delayed sounds need the virtual timer to advance and PBP_ServiceDelayed to
 * run.
 */
#include "cmn/audio/soundhooks.h"

#include "audio_fixture.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/soundevent.h"
#include "cmn/replay/camdetail.h"
#include "cmn/replay/replay.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timer.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Played = std::vector<std::vector<std::int32_t>>; // number, then the arguments

// The in-game audio started with its hooks on the event manager; marks and
// codes are sent on the manager's channels as the animations and scripts
// send them. Team 0 tracks player 3, team 1 player 23.
class SoundHooks : public AudioFixture {
protected:
    // The event manager comes up before the audio, whose startup places hooks on it. MATCH() is
    // saved before anything here changes it.
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        EVInit();
        EVEnable();
        ASSERT_TRUE(AUDIO_StartupGame());
        timer_.emplace();
        match_ = MATCH();
        ASSERT_TRUE(AI_InitObjects());
        AI_ResetAndInitObjects();
        COACH_CreateAll();
        COACH_Get(0)->onice[0] = 3;
        COACH_Get(1)->onice[0] = 23;
        MATCH().stoppage = 0;
        PBP_ResetHandlerState();
        AUDIO_ResetSoundEvents();
        CM_ClearEmphasis();
        CReplay::SetMode(1);
    }
    // The audio shuts down before the event manager its hooks sit on, and the saved match state is
    // written back because MATCH() outlives the test.
    void TearDown() override {
        CReplay::SetMode(0);
        CM_ClearEmphasis();
        PBP_ResetHandlerState();
        AI_DestroyObjects();
        MATCH() = match_;
        timer_.reset();
        AUDIO_ShutdownGame();
        EVShutdown();
        AudioFixture::TearDown();
    }
    // An entry holds the number at index 0, the arguments from index 1 and their count at index 8.
    // With a count of 2, three values are copied, as in {76, 1, 0}.
    static Played Log() {
        Played p;
        const AudioSoundEventLog& log = AUDIO_SoundEventLog();
        for (int i = 0; i < log.count; ++i)
            p.emplace_back(log.entries[i], log.entries[i] + 1 + log.entries[i][8]);
        // log refers to the live record, so the reset has to follow the copying. It also limits
        // the next call to sounds played after this one.
        AUDIO_ResetSoundEvents();
        return p;
    }

    std::optional<VirtualTimer> timer_;
    MatchState match_{};
};

TEST_F(SoundHooks, AnimationMarksPlayForTheActorsInThePlay) {
    // Neither 5 nor 6 is tracked, so distance decides for them: 500 is too far to be heard and 200
    // is near enough.
    SKATER_Get(5)->nodes[1].distance = 500;
    SKATER_Get(6)->nodes[1].distance = 200;
    EVSend(3, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), (Played{{76, 1, 0}})) << "no position: distance 1, pan 0";
    // The value is 808. The sound gets 808 / 256 = 3, and the low part, 40, does not reach it.
    EVSend(23, nullptr, AUDIO_HOOKCHANNEL_ANIM, 116, 3 * 256 + 40);
    EXPECT_EQ(Log(), (Played{{116, 3}})) << "the value's high bits";
    EVSend(5, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), Played{}) << "far from the puck";
    EVSend(6, nullptr, AUDIO_HOOKCHANNEL_ANIM, 97, 0);
    EXPECT_EQ(Log(), (Played{{144, 500, 1, 0, 0}})) << "near the puck; the collision sound";
    EVSend(6, nullptr, AUDIO_HOOKCHANNEL_ANIM, 400, 0);
    EXPECT_EQ(Log(), Played{}) << "no pattern";
    // Player 6 is still at distance 200, so the silence comes from the missing tracked player.
    COACH_Get(0)->onice[0] = -1;
    EVSend(6, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), Played{}) << "its team tracks no one";
    // Tracking is restored first, which leaves the replay mode as the reason player 3 is silent.
    COACH_Get(0)->onice[0] = 3;
    CReplay::SetMode(2); // a replay view, paused
    EVSend(3, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), Played{}) << "a replay is shown";
    CReplay::SetMode(1);
}

TEST_F(SoundHooks, DuringAStoppageOnlyTheSceneActorsAreHeard) {
    MATCH().stoppage = 1;
    EVSend(3, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), Played{}) << "the tracked player is not in the scene";
    // The scene's four actors, the fifth emphasised one outside it; none
    // tracked or near the puck.
    for (const std::int32_t a : {7, 27, 40, 12, 8})
        CM_Emphasise(a, 1.0f);
    // With no one tracked on team 0 and player 7 at distance 5000, emphasis is what lets player 7
    // be heard.
    COACH_Get(0)->onice[0] = -1;
    SKATER_Get(7)->nodes[1].distance = 5000;
    // Six sends give four plays: 8 was emphasised fifth and 3 not at all. The values are below
    // 256, so their high part is 0.
    for (const std::int32_t a : {7, 27, 40, 12, 8, 3})
        EVSend(a, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, a);
    EXPECT_EQ(Log(), (Played{{76, 1, 0}, {76, 1, 0}, {76, 1, 0}, {76, 1, 0}}));
    MATCH().stoppage = 0;
    EVSend(40, nullptr, AUDIO_HOOKCHANNEL_ANIM, 76, 0);
    EXPECT_EQ(Log(), Played{}) << "live play: the referee is no skater of a team";
}

TEST_F(SoundHooks, ScriptObjectAndDoorCodesPlayTheirSounds) {
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_SCRIPT, 21, 256);
    EXPECT_EQ(Log(), Played{}) << "the cheer comes later";
    timer_->ticks(10);
    PBP_ServiceDelayed();
    EXPECT_EQ(Log(), Played{});
    // 10 ticks were too few; 10 + 6 = 16 are enough, and both sounds come out of the same service
    // call.
    timer_->ticks(6);
    PBP_ServiceDelayed();
    EXPECT_EQ(Log(), (Played{{29}, {166}}));
    timer_->ticks(30);
    PBP_ServiceDelayed();
    EXPECT_EQ(Log(), Played{}) << "once";
    // The argument 5 travels in the value's high part, as it does for animation marks.
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_SCRIPT, 48, 5 * 256);
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_OBJECT, 5, 0);
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_DOOR, 9, 0);
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_DOOR, 11, 0);
    // Four codes were sent and three sounds are expected, so one of the codes is silent.
    EXPECT_EQ(Log(), (Played{{1114, 5}, {27, 1, 0}, {116, 1}}));
    // The event manager keeps running, so the next send is still valid but no longer leads to a
    // sound.
    AUDIO_RemoveEventHooks();
    EVSend(0, nullptr, AUDIO_HOOKCHANNEL_DOOR, 9, 0);
    EXPECT_EQ(Log(), Played{}) << "removed";
}

} // namespace
