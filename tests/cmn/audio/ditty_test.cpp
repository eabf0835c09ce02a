/*
 * Plays match music through a started game audio and checks two things: how speech lowers and
 * restores the music streams, and how a cue number becomes a stock or imported tune on stream 2. A
 * cue passes through the InGameMusic setting, the category's list and a volume share, and it
 * leaves song texts in CSongInfo and a follow-up check behind. Sound files must be written before
 * the audio starts, because ducking and the ditty index are expected to be ready right after it.
 * Shell settings, club codes and song texts are global, so the tests save or blank them around
 * their checks.
 */
#include "cmn/audio/ditty.h"

#include "audio_fixture.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"

#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "sndwrite/sndwrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// Starts each test with the game audio running, ducking armed and two known stream levels. The
// expected numbers derive from these levels: stream 2 at 80 keeps 60 percent, stream 1 at 60 keeps
// 55 percent.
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
    // 80 x 60 / 100 = 48 and 60 x 55 / 100 = 33. Had the second duck call been applied as well,
    // the levels would be about 28 and 18.
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 48);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 33);
    ASSERT_EQ(Starts("CM_DuckerEvent").size(), 1u);
    EXPECT_EQ(Starts("CM_DuckerEvent")[0].args, (std::vector<std::int32_t>{45, 25, 0, 0}));
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_DUCKER), nullptr);
    EXPECT_EQ(DUCK_Level(100, 1, 0), 55);
    EXPECT_EQ(DUCK_Level(100, 2, 3), 60);
    // The second call must find nothing left to undo. Scaling up twice would carry the streams
    // past their old 80 and 60.
    PBP_UnduckAfterSpeech();
    PBP_UnduckAfterSpeech();
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 80);
    EXPECT_EQ(AUDIO_GetStreamVolume(1), 60);
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_DUCKER), nullptr);
    EXPECT_EQ(DUCK_Level(100, 1, 0), 100) << "not ducked";
}

// The goal cheer holds back the ducker event alone; the ducked state is still set. DUCK_Disable
// then clears that state without an unduck call.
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
    // Nine distinct bands show that no two presets share a text and that no index fell back to
    // another preset's.
    EXPECT_EQ(bands.size(), std::size_t(DITTY_PRESETS));
    const std::string last = CSongInfo::GetBand();
    // DITTY_PRESETS is the first index out of range, so the band of preset 8 must still be
    // showing.
    DITTY_ShowPresetInfo(DITTY_PRESETS);
    EXPECT_EQ(CSongInfo::GetBand(), last);
}

// Fixes the settings that the expected volumes and picks depend on, but leaves the audio start to
// the test. A test can so change a setting or add files before Start.
class DittyTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        saved_ = *SHELL_Settings();
        SHELL_Settings()->speakerMode = 0;
        SHELL_Settings()->ditties = 0;
        SHELL_Settings()->musicVolume = 100;
        SHELL_Settings()->crowdVolume = 100;
        WriteFiles();
    }
    // The audio goes down while the test's settings are still in place; the saved ones come back
    // last.
    void TearDown() override {
        AudioFixture::TearDown();
        *SHELL_Settings() = saved_;
    }
    void Start() {
        ASSERT_TRUE(AUDIO_StartGameAudio());
        ASSERT_TRUE(DITTY_Ready());
    }
    // A file of the user's in a category's folder.
    void Import(const char* category, const char* name) {
        std::string root;
        FILELOC_getfolder(root, 3, false);
        // The root is joined without a separator, so this relies on the folder string ending in
        // one.
        const std::filesystem::path folder = root + "ditties/" + category;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << "tune";
    }
    ShellSettings saved_{};
};

// Every stock ditty of a category plays before any repeats; a category
// without any plays GENERIC's.
TEST_F(DittyTest, StockDittiesPlayAllBeforeRepeating) {
    Start();
    for (int round = 0; round < 3; ++round) {
        std::set<std::int32_t> played;
        // A round makes as many picks as there are ditties, so the set is complete only if no pick
        // repeats. Three rounds show that the list starts over when it is used up.
        for (std::size_t i = 0; i < dittyOffsets.size(); ++i)
            played.insert(DITTY_PickStock(18));
        EXPECT_EQ(played, std::set<std::int32_t>(dittyOffsets.begin(), dittyOffsets.end()))
            << "round " << round;
    }
    EXPECT_EQ(DITTY_PickStock(15), dittyOffsets[1]);
    const std::int32_t fallback = DITTY_PickStock(20);
    EXPECT_TRUE(fallback == dittyOffsets[0] || fallback == dittyOffsets[1]);
    // The index holds 45 categories, 0 to 44, so 45 and -1 are the nearest numbers outside and
    // give -1.
    EXPECT_EQ(DITTY_PickStock(45), -1);
    EXPECT_EQ(DITTY_PickStock(-1), -1);
}

// A cue plays its stock ditty at 35 % of its volume, shows its texts and
// starts the arena check; the fight's tune uses the crowd's volume.
TEST_F(DittyTest, ACuePlaysItsDittyAtItsLevel) {
    // Differs from the music volume of 100, so the level of cue 15 shows which of the two settings
    // was used.
    SHELL_Settings()->crowdVolume = 60;
    Start();
    ASSERT_TRUE(AUDIO_PlayMusicCue(15));
    EXPECT_STREQ(CSongInfo::GetSong(), "Second Tune");
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 21) << "0.35 x 60";
    EXPECT_TRUE(DITTY_IsFightMusic());
    EXPECT_TRUE(DITTY_ArenaCheckActive());
    ASSERT_TRUE(AUDIO_PlayMusicCue(43));
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 34) << "0.35 x the music's 100, truncated in float";
    EXPECT_FALSE(DITTY_IsFightMusic());
    EXPECT_TRUE(DITTY_IsCue43Playing());
    EXPECT_FALSE(DITTY_IsCue31Playing());
    ASSERT_TRUE(AUDIO_FadeOutMusic(500));
    EXPECT_FALSE(DITTY_ArenaCheckActive());
    ASSERT_TRUE(AUDIO_PlayMusicCue(10));
    EXPECT_FALSE(DITTY_ArenaCheckActive()) << "the cup presentation has no follow-up";
    EXPECT_FALSE(AUDIO_PlayMusicCue(17)) << "no away goal tune of the user's";
    const std::uint32_t club = g_GameData.team[0].code2;
    // Blanks the texts of the earlier cues; otherwise the empty song after cue 1 would prove
    // nothing.
    CSongInfo::ShowSong("", "", "");
    g_GameData.team[0].code2 = 0;
    EXPECT_TRUE(AUDIO_PlayMusicCue(1)) << "club 0's tune";
    EXPECT_STREQ(CSongInfo::GetSong(), "") << "a club's tune shows no texts";
    g_GameData.team[0].code2 = 1;
    EXPECT_FALSE(AUDIO_PlayMusicCue(1)) << "club 1 has no tune";
    g_GameData.team[0].code2 = club;
}

// The user's own ditties by the InGameMusic setting: 1 plays only them
// (and the cup's), 0 never.
TEST_F(DittyTest, TheUsersDittiesFollowTheSetting) {
    Import("FIGHT", "brawl.asf");
    // A second file that is no tune: the pick below must still name brawl.asf.
    Import("FIGHT", "notes.txt");
    SHELL_Settings()->ditties = 1;
    Start();
    std::string path;
    ASSERT_TRUE(DITTY_PickImported(15, &path));
    EXPECT_NE(path.find("ditties/FIGHT/brawl.asf"), std::string::npos) << path;
    ASSERT_TRUE(DITTY_PickImported(15, &path)) << "one file: it plays again";
    EXPECT_FALSE(DITTY_PickImported(17, &path)) << "no fallback for the goal tunes";
    EXPECT_FALSE(DITTY_PickImported(28, &path)) << "GENERIC has none either";
    ASSERT_TRUE(AUDIO_PlayMusicCue(15));
    // An imported fight tune takes its volume from DITTY_FightLevel and not from the 35 percent
    // share of the stock ditties.
    EXPECT_EQ(AUDIO_GetStreamVolume(2), DITTY_FightLevel()) << "the user's fight tune";
    EXPECT_FALSE(AUDIO_PlayMusicCue(28)) << "setting 1: no stock tunes";
    // Takes effect without a new start: the same category gave a file a moment ago.
    SHELL_Settings()->ditties = 0;
    EXPECT_FALSE(DITTY_PickImported(15, &path));
}

// Three generic tunes follow a cue, each once the music is done.
TEST_F(DittyTest, TheArenaCheckKeepsThreeTunesComing) {
    Start();
    ASSERT_TRUE(AUDIO_PlayMusicCue(18));
    AUDIO_CheckArenaMusic();
    EXPECT_TRUE(DITTY_ArenaCheckActive()) << "the music still plays";
    for (int i = 0; i < 3; ++i) {
        // The check starts a tune only when stream 2 has stopped. With the texts blanked first, a
        // non-empty song shows that this very call started one, and the third such call ends the
        // check.
        ASSERT_EQ(AUDIO_StopStream(2), 0);
        CSongInfo::ShowSong("", "", "");
        AUDIO_CheckArenaMusic();
        EXPECT_NE(std::string(CSongInfo::GetSong()), "") << "tune " << i;
    }
    EXPECT_FALSE(DITTY_ArenaCheckActive());
}

// A damaged index leaves the ditties off: no cue plays.
TEST_F(DittyTest, ADamagedIndexLeavesTheDittiesOff) {
    // One category short of the 45 that the index must have. The second variant has the right
    // count but lacks its last two bytes, and the third is only three bytes long.
    std::vector<std::vector<std::int32_t>> categories(44, std::vector<std::int32_t>{0});
    const auto wrongCount = sndwrite::WriteDittyIndex(categories);
    categories.resize(45);
    auto truncated = sndwrite::WriteDittyIndex(categories);
    truncated.resize(truncated.size() - 2);
    for (const auto& bytes : {wrongCount, truncated, sndwrite::Bytes{1, 2, 3}}) {
        WriteRow(267, bytes);
        // The audio start still succeeds; a bad index costs the ditties alone. The shutdown at the
        // end of the pass lets the next variant be read by a new start.
        ASSERT_TRUE(AUDIO_StartGameAudio());
        EXPECT_FALSE(DITTY_Ready());
        EXPECT_FALSE(AUDIO_PlayMusicCue(18));
        AUDIO_ShutdownGame();
    }
}

} // namespace
