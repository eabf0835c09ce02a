/*
 * Exercises the audio manager while it runs: mix factors, cached volume settings, the master fade,
 * delayed crowd sounds, pausing and repeated start-ups. Results are read back from the parameters
 * and stream volumes or from the events the fixture records, so Listen has to follow the start-up
 * that binds the names. Timed behaviour depends on a virtual timer: a test moves the clock by
 * ticks, then calls the service itself, and nothing is expected to change between those two steps.
 */
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/matchcues.h"

#include "audio_fixture.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/synctask.h"
#include "lib/sound/snd.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class AudioManagerTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        saved_ = *SHELL_Settings();
        WriteFiles();
    }
    // The timer and the service task go first, so that no service call can reach the audio while
    // the fixture takes it down. Removing the task also covers tests that never registered it.
    void TearDown() override {
        timer_.reset();
        SYNCTASK_remove(AUDIO_Service);
        AudioFixture::TearDown();
        *SHELL_Settings() = saved_;
    }
    void StartTimer() { timer_.emplace(); }
    // Reads the parameter's current value through its bound handle; -1 remains if the read stores
    // nothing.
    std::int32_t Param(const char* name) {
        std::int32_t v = -1;
        PLIN_getparam(AUDIO_Handle(AUDIO_NameIndex(name)), &v);
        return v;
    }
    std::optional<VirtualTimer> timer_;
    ShellSettings saved_{};
};

// Each row needs a fresh start-up, because the settings are changed before it and the scaled
// parameters are read after it. The speaker mode matters only to the music factor, and only when
// the mix word is 1: 0.72 against 0.3.
TEST_F(AudioManagerTest, TheFourMixRowsScaleTheParameters) {
    const struct {
        std::uint32_t speakers, mixword;
        float music, crowd;
    } rows[] = {
        {1, 1, 0.72f, 0.55f}, {1, 0, 0.35f, 1.27f}, {0, 1, 0.3f, 0.55f}, {0, 0, 0.35f, 1.27f}};
    // 50 percent becomes 16383 and 40 percent becomes 13106 on the 0 to 32767 scale. With a crowd
    // factor of 0.55 the goal volume is 9010, and the boo volume takes 0.35 of that already
    // truncated number, giving 3153.
    SHELL_Settings()->crowdVolume = 50;
    SHELL_Settings()->soundVolume = 100;
    SHELL_Settings()->musicVolume = 40;
    for (const auto& r : rows) {
        SHELL_Settings()->speakerMode = r.speakers;
        SHELL_Settings()->ditties = r.mixword;
        ASSERT_TRUE(AUDIO_StartupGame());
        EXPECT_FLOAT_EQ(AUDIO_GetMixFactor(0), r.music);
        EXPECT_FLOAT_EQ(AUDIO_GetMixFactor(4), r.crowd);
        // The game's float-to-int conversion truncates.
        const std::int32_t crowd = std::min(32767, int(16383 * r.crowd));
        EXPECT_EQ(Param("GoalVolume"), crowd) << r.speakers << r.mixword;
        EXPECT_EQ(Param("BooVolume"), std::int32_t(float(crowd) * 0.35f));
        EXPECT_EQ(Param("MusicVolume"), std::int32_t(13106 * r.music));
        // The intro's volume ignores the mix.
        EXPECT_EQ(Param("send_intro_volume"), std::int32_t(13106 * 0.45f));
        AUDIO_ShutdownGame();
    }
    // Indexes outside the factor table give 0 rather than reading past it, and this holds after
    // the shutdown too.
    EXPECT_EQ(AUDIO_GetMixFactor(5), 0.0f);
    EXPECT_EQ(AUDIO_GetMixFactor(-1), 0.0f);
}

TEST_F(AudioManagerTest, VolumeSettingsAreCachedByKind) {
    ASSERT_TRUE(AUDIO_StartupGame());
    Listen();
    // One kind can drive several parameters: kind 2 reaches both the skates and the countdown.
    EXPECT_TRUE(AUDIO_SetVolumeSetting(2, 1234));
    EXPECT_EQ(LastValue("SkatesVolume"), 1234);
    EXPECT_EQ(LastValue("CountdownVolume"), 1234);
    Forget();
    EXPECT_TRUE(AUDIO_SetVolumeSetting(2, 1234));
    EXPECT_TRUE(calls.empty()) << "the cached value is not sent again";
    // The value is clamped to the parameter's own range on its way out, so 9 arrives as 1.
    EXPECT_TRUE(AUDIO_SetVolumeSetting(6, 9));
    EXPECT_EQ(LastValue("SFx_pich_down"), 1);
    EXPECT_TRUE(AUDIO_SetVolumeSetting(18, 5)); // cached only
    EXPECT_EQ(AUDIO_GetVolumeSetting(18), 5);
    // 18 is the last valid kind; the numbers on either side of the range are refused.
    EXPECT_FALSE(AUDIO_SetVolumeSetting(19, 5));
    EXPECT_FALSE(AUDIO_SetVolumeSetting(-1, 5));
    // Half of 32767 is 16383.5, which truncates to 16383. Percentages above 100 stop at the full
    // value.
    EXPECT_EQ(AUDIO_VolumePercentToSetting(50), 16383);
    EXPECT_EQ(AUDIO_VolumePercentToSetting(150), 32767);
    AUDIO_ShutdownGame();
    // The front end caches one kind only.
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    EXPECT_TRUE(AUDIO_SetVolumeSetting(0, 100));
    EXPECT_FALSE(AUDIO_SetVolumeSetting(1, 100));
    AUDIO_ShutdownFrontEnd();
    EXPECT_FALSE(AUDIO_SetVolumeSetting(0, 100)) << "not started";
}

TEST_F(AudioManagerTest, TheMasterFadeClimbsFromSilenceOverAHundredTicks) {
    ASSERT_TRUE(AUDIO_StartGameAudio());
    StartTimer();
    EXPECT_EQ(AUDIO_GetMasterTarget(), 127);
    // 50 percent of 127 is 63.5, truncated to a target of 63. The fade has to cover 0 to 63 in 100
    // ticks, so about 32 is due after 50 ticks.
    ASSERT_TRUE(AUDIO_SetMasterVolume(50)); // lowering also starts from silence
    EXPECT_EQ(AUDIO_GetMasterTarget(), 63);
    AUDIO_Service(0, 0);
    EXPECT_LE(SND_mastervolume(), 2);
    timer_->ticks(50);
    AUDIO_Service(0, 0);
    EXPECT_NEAR(SND_mastervolume(), 32, 2);
    // This makes 110 ticks in all, past the end of the fade, so the volume must rest exactly on
    // the target and not overshoot.
    timer_->ticks(60);
    AUDIO_Service(0, 0);
    EXPECT_EQ(SND_mastervolume(), 63);
    // The same value again restarts nothing; above 100 is 100.
    ASSERT_TRUE(AUDIO_SetMasterVolume(50));
    AUDIO_Service(0, 0);
    EXPECT_EQ(SND_mastervolume(), 63);
    ASSERT_TRUE(AUDIO_SetMasterVolume(150));
    EXPECT_EQ(AUDIO_GetMasterTarget(), 127);
}

TEST_F(AudioManagerTest, ADelayedCrowdOhFiresAtTheFirstServiceAfterItsDelay) {
    ASSERT_TRUE(AUDIO_StartGameAudio());
    KORT_CrowdInit(); // the crowd is served once the match made it
    Listen();
    StartTimer();
    // The arguments are the kind, the strength and the delay in milliseconds. At 120 ticks a
    // second, 2000 ms is 240 ticks: the service at 120 must stay quiet and the one at 250 must
    // fire.
    AUDIO_PlayCrowdOh(1, 500, 2000);
    EXPECT_TRUE(Starts("C_OHhigh_event").empty());
    timer_->ticks(120); // one second
    AUDIO_Service(0, 0);
    EXPECT_TRUE(Starts("C_OHhigh_event").empty());
    timer_->ticks(130);
    AUDIO_Service(0, 0);
    ASSERT_EQ(Starts("C_OHhigh_event").size(), 1u);
    EXPECT_EQ(Starts("C_OHhigh_event")[0].args, std::vector<std::int32_t>{500});
    timer_->ticks(240);
    AUDIO_Service(0, 0);
    EXPECT_EQ(Starts("C_OHhigh_event").size(), 1u) << "fired once";
    // With a silent master the slow service never runs.
    AUDIO_PlayCrowdOh(0, 10, 100);
    // The delay of 100 ms is only 12 ticks, so after 240 ticks the sound is long due and only the
    // silent master can hold it back.
    ASSERT_TRUE(AUDIO_SetMasterVolume(0));
    timer_->ticks(240);
    AUDIO_Service(0, 0);
    EXPECT_TRUE(Starts("C_OHLow_Event").empty());
}

// The commentary's two checks run with the match's audio, from the first
// service on, and stop with it.
TEST_F(AudioManagerTest, TheCommentaryChecksComeAndGoWithTheMatchsAudio) {
    const std::int16_t period = MATCH().period;
    MATCH().period = 255; // the shoot-out: play context 2
    ASSERT_TRUE(AUDIO_StartGameAudio());
    StartTimer();
    AUDIO_RegisterSynctasks();
    // -1 is a value the check does not produce here, so the 2 read afterwards proves that the task
    // ran. The same marker after the stop shows that it no longer does.
    PBP_SetPlayContext(-1);
    SYNCTASK_service(0);
    EXPECT_EQ(PBP_GetPlayContext(), 2);
    AUDIO_Stop();
    PBP_SetPlayContext(-1);
    timer_->ticks(30);
    SYNCTASK_service(0);
    EXPECT_EQ(PBP_GetPlayContext(), -1) << "removed at the stop";
    MATCH().period = period;
}

TEST_F(AudioManagerTest, PauseHoldsTheStreamsAndResumeRestoresTheirVolumes) {
    ASSERT_TRUE(AUDIO_StartGameAudio());
    StartTimer();
    Listen();
    // Four different volumes let the test tell a proper restore from one that mixes up the
    // channels or resets them to a default.
    AUDIO_SetStreamVolume(0, 80);
    AUDIO_SetStreamVolume(1, 70);
    AUDIO_SetStreamVolume(2, 60);
    AUDIO_SetStreamVolume(3, 50);
    ASSERT_TRUE(AUDIO_Pause());
    EXPECT_TRUE(AUDIO_IsPaused());
    EXPECT_EQ(Starts("Global_Pause").size(), 1u);
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 0);
    EXPECT_EQ(AUDIO_GetStreamVolume(3), 50) << "the names channel keeps its volume";
    ASSERT_TRUE(AUDIO_Resume());
    EXPECT_FALSE(AUDIO_IsPaused());
    // Resuming must also release the slot that held the pause event.
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_PAUSE), nullptr);
    EXPECT_EQ(AUDIO_GetStreamVolume(0), 80);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 70);
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 60);
    EXPECT_EQ(AUDIO_GetStreamVolume(3), 50);
}

TEST_F(AudioManagerTest, AMissingOrDamagedFileLeavesTheGameSilent) {
    WriteRow(283, {'A', '1', 'C'}); // a damaged program
    EXPECT_FALSE(AUDIO_StartupGame());
    EXPECT_EQ(AUDIO_GetMode(), -1);
    AUDIO_ShutdownGame();
    // Rewriting the whole set replaces the damaged row; the failed start must leave nothing that
    // blocks a good one.
    WriteFiles("");
    ASSERT_TRUE(AUDIO_StartupGame());
    AUDIO_ShutdownGame();
}

TEST_F(AudioManagerTest, BothStartUpsFitAndGiveTheirMemoryBack) {
    // Each start-up follows the other kind's shutdown, and the second round repeats both after
    // everything has been used once.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(AUDIO_StartupFrontEnd()) << round;
        AUDIO_ShutdownFrontEnd();
        ASSERT_TRUE(AUDIO_StartupGame()) << round;
        AUDIO_ShutdownGame();
    }
    EXPECT_FALSE(AUDIO_StreamsReady());
}

} // namespace
