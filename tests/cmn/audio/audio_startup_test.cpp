/*
 * Brings the sound library and the game's audio layers up and down through the front end's and the
 * match's entry points, checking which parts report themselves ready after each step. The fixture
 * writes a complete set of audio files first and fixes the settings, because start-up takes its
 * speaker layout and stream volumes from them. Single tests then change one condition, such as the
 * null device's channel count or its creation result, and compare the outcome.
 */
#include "cmn/audio/audio_startup.h"

#include "audio_fixture.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/soundhooks.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/settings.h"
#include "lib/platform/memory/mem.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"

#include <gtest/gtest.h>

namespace {

class AudioStartupTest : public AudioFixture {
protected:
    // The settings are shared by the whole process, so they are copied before being changed and
    // put back in TearDown. The files must exist before a test calls a start-up.
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        saved_ = *SHELL_Settings();
        SHELL_Settings()->speakerMode = 0;
        SHELL_Settings()->audioQuality = 1;
        SHELL_Settings()->pbpVolume = 80;
        SHELL_Settings()->rinkSpeechVolume = 70;
        // 150 lies above the range: the match test expects stream volume 2 to come out as 100,
        // while 80 and 70 pass through unchanged.
        SHELL_Settings()->musicVolume = 150;
    }
    void TearDown() override {
        AudioFixture::TearDown();
        *SHELL_Settings() = saved_;
    }
    ShellSettings saved_{};
};

TEST_F(AudioStartupTest, TheFrontEndBringsUpTheLibraryAndTheGameAudio) {
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    EXPECT_TRUE(SND_started());
    ASSERT_NE(AUDIO_SoundHeap(), nullptr);
    EXPECT_EQ(static_cast<const void*>(SNDHEAP_header()), AUDIO_SoundHeap());
    EXPECT_EQ(SNDHEAP_header()->size, AUDIO_SOUNDHEAP);
    // speakerMode 0 asks for stereo, hence a layout of 2 on a device that has the channels.
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 2);
    EXPECT_EQ(AUDIO_GetMode(), 1);
    EXPECT_TRUE(AUDIO_StreamsReady());
    EXPECT_TRUE(PBP_SpeechEnabled());
    EXPECT_TRUE(PBP_SpeechBanksLoaded());
    AUDIO_ShutdownFrontEnd();
    EXPECT_FALSE(SND_started());
    EXPECT_EQ(AUDIO_SoundHeap(), nullptr);
    EXPECT_EQ(AUDIO_GetMode(), -1);
    EXPECT_FALSE(AUDIO_StreamsReady());
    EXPECT_FALSE(PBP_SpeechEnabled());
    EXPECT_FALSE(PBP_SpeechBanksLoaded());
}

TEST_F(AudioStartupTest, TheSpeakersSettingAsksForFourSpeakers) {
    SHELL_Settings()->speakerMode = 1;
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 4);
    AUDIO_ShutdownFrontEnd();
    // A device without four channels keeps the stereo mode.
    SND_reset();
    // The setting still asks for four speakers here; only the device's limit differs, so the
    // layout of 2 comes from the fallback.
    null().state().max_channels = 2;
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 2);
    AUDIO_ShutdownFrontEnd();
    // Without stereo the front end falls back to one speaker.
    SHELL_Settings()->speakerMode = 0;
    SND_reset();
    null().state().max_channels = 1;
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    EXPECT_EQ(SND_runconfig().c.speaker_layout, 1);
    AUDIO_ShutdownFrontEnd();
}

TEST_F(AudioStartupTest, WithoutADriverTheFrontEndFailsAndTheMatchGoesOnSilent) {
    null().state().create_result = sys::sound::ERR_NODRIVER;
    EXPECT_FALSE(AUDIO_StartupFrontEnd());
    EXPECT_FALSE(SND_started());
    // Shutting down after a failed start must be harmless and must leave no heap behind.
    AUDIO_ShutdownFrontEnd();
    EXPECT_EQ(AUDIO_SoundHeap(), nullptr);
    // The match's manager cannot start without the library: it stays silent
    // and every audio call is refused rather than failing later.
    EXPECT_FALSE(AUDIO_StartupGame());
    EXPECT_FALSE(SND_started());
    EXPECT_EQ(SND_setmastervolume(100), SND_ERR_NOTSTARTED);
    EXPECT_EQ(AUDIO_GetMode(), -1);
    EXPECT_FALSE(AUDIO_SetMasterVolume(50));
    AUDIO_ShutdownGame();
    EXPECT_EQ(AUDIO_SoundHeap(), nullptr);
}

TEST_F(AudioStartupTest, TheMatchStartsEveryLayerAndTheShutdownUndoesThem) {
    ASSERT_TRUE(AUDIO_StartupGame());
    EXPECT_TRUE(SND_started());
    EXPECT_EQ(AUDIO_GetMode(), 0);
    EXPECT_EQ(AUDIO_GetStreamVolume(0), 80);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 70);
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 100);
    EXPECT_TRUE(DITTY_Ready());
    EXPECT_TRUE(PBP_SpeechEnabled());
    EXPECT_TRUE(PBP_SpeechBanksLoaded());
    EXPECT_TRUE(AUDIO_EventHooksInstalled());
    EXPECT_TRUE(DUCK_IsEnabled());
    AUDIO_ShutdownGame();
    EXPECT_FALSE(SND_started());
    EXPECT_EQ(AUDIO_SoundHeap(), nullptr);
    EXPECT_FALSE(DITTY_Ready());
    EXPECT_FALSE(PBP_SpeechBanksLoaded());
    EXPECT_FALSE(DUCK_IsEnabled());
    EXPECT_FALSE(AUDIO_EventHooksInstalled());
    EXPECT_FALSE(AUDIO_StreamsReady());
    // The front end can follow the match, and a match the front end again.
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    AUDIO_ShutdownFrontEnd();
    // This start has no matching shutdown in the test, so the fixture's TearDown runs with the
    // match's audio still up.
    ASSERT_TRUE(AUDIO_StartupGame());
    EXPECT_TRUE(SND_started());
}

} // namespace
