#include "cmn/audio/ditty.h"

#include "audio_fixture.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class SpeechDuckingTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        ASSERT_TRUE(AUDIO_StartGameAudio());
        ASSERT_TRUE(DUCK_IsEnabled()) << "armed by the in-game start";
        Listen();
        ASSERT_EQ(AUDIO_SetStreamVolume(2, 80), 0);
        ASSERT_EQ(AUDIO_SetStreamVolume(1, 60), 0);
    }
};

// Ducking twice lowers the music once; unducking restores it once, with
// integer rounding, and the ducker event runs in between.
TEST_F(SpeechDuckingTest, MusicIsLoweredOnceUnderSpeechAndRestoredAfter) {
    PBP_DuckForSpeech();
    PBP_DuckForSpeech();
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 48);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 33);
    ASSERT_EQ(Starts("CM_DuckerEvent").size(), 1u);
    EXPECT_EQ(Starts("CM_DuckerEvent")[0].args, (std::vector<std::int32_t>{45, 25, 0, 0}));
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_DUCKER), nullptr);
    EXPECT_EQ(DUCK_Level(100, 1, 0), 55);
    EXPECT_EQ(DUCK_Level(100, 2, 3), 60);
    PBP_UnduckAfterSpeech();
    PBP_UnduckAfterSpeech();
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 80);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 60);
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_DUCKER), nullptr);
    EXPECT_EQ(DUCK_Level(100, 1, 0), 100) << "not ducked";
}

TEST_F(SpeechDuckingTest, AGoalCheerKeepsTheDuckerEventOff) {
    AUDIO_StartGoalCheer();
    PBP_DuckForSpeech();
    EXPECT_TRUE(Starts("CM_DuckerEvent").empty());
    EXPECT_TRUE(DUCK_IsDucked()) << "the music is lowered all the same";
    DUCK_Disable();
    EXPECT_FALSE(DUCK_IsDucked());
}

// The intro tunes' and presentation cues' texts: nine of them, each shown
// whole; a tenth shows nothing.
TEST_F(SpeechDuckingTest, PresetTextsShowOneOfNine) {
    std::set<std::string> bands;
    for (int i = 0; i < DITTY_PRESETS; ++i) {
        DITTY_ShowPresetInfo(i);
        EXPECT_STRNE(CSongInfo::GetSong(), "") << i;
        EXPECT_STRNE(CSongInfo::GetAlbum(), "") << i;
        bands.insert(CSongInfo::GetBand());
    }
    EXPECT_EQ(bands.size(), std::size_t(DITTY_PRESETS));
    const std::string last = CSongInfo::GetBand();
    DITTY_ShowPresetInfo(DITTY_PRESETS);
    EXPECT_EQ(CSongInfo::GetBand(), last);
}

} // namespace
