/*
 * Checks the table of audio names and the calls that start events and set parameters through it. A
 * name is looked up as an index, the index selects a handle bound to the loaded module, and
 * arguments are clamped before they reach the listener that records them. The files must be
 * written and the match's audio started before the handles can be used.
 */
#include "cmn/audio/audionames.h"

#include "audio_fixture.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "lib/sound/plin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Args = std::vector<std::int32_t>;

class AudioNamesTest : public AudioFixture {};

TEST_F(AudioNamesTest, TheTableHoldsEveryNameOnceWithItsHash) {
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i) {
        EXPECT_EQ(AUDIO_Names[i].module_hash, AUDIO_MODULEHASH);
        EXPECT_EQ(AUDIO_Names[i].name_hash, PLIN_hash(AUDIO_Names[i].name));
        // Looking a name up must lead back to its own row, which would fail for the later of two
        // equal names.
        EXPECT_EQ(AUDIO_NameIndex(AUDIO_Names[i].name), i) << AUDIO_Names[i].name;
    }
    // Events fill the table first and parameters follow, so the last event and the first parameter
    // sit on either side of AUDIO_EVENTCOUNT.
    EXPECT_EQ(AUDIO_NameIndex("C_FightLose"), AUDIO_EVENTCOUNT - 1);
    EXPECT_EQ(AUDIO_NameIndex("CrowdVolume_ram_"), AUDIO_EVENTCOUNT);
    EXPECT_EQ(AUDIO_NameIndex("send_velcup_intensity"), AUDIO_NAMECOUNT - 1);
    EXPECT_EQ(AUDIO_NameIndex("NoSuchName"), -1);
}

TEST_F(AudioNamesTest, StartersClampEachArgumentToItsRange) {
    WriteFiles();
    ASSERT_TRUE(AUDIO_StartupGame());
    Listen();
    const struct {
        const char* name;
        Args in, out;
    } cases[] = {
        {"Sfx_SkateStops", {500, 70000, 200}, {500, 65535, 127}},
        {"Sfx_PuckHitBoards", {-4, 1001, 3, 9}, {0, 1000, 3, 2}},
        {"sfx_playercollisions", {7, 50, 65536, -1}, {6, 50, 65535, 0}},
        {"CAmb_Anthems", {25}, {19}},
        {"Sfx_Whistle", {10}, {10, 0, 0}}, // missing arguments are 0
        {"C_Countdown", {5, 6}, {}},       // an event without arguments sends none
        {"CM_DuckerEvent", {100, 25, 0, 0}, {100, 25, 0, 0}}, // an owner's block as given
    };
    for (const auto& c : cases) {
        // Forgetting earlier calls keeps the count of starts at one for each case.
        Forget();
        AUDIO_FireEvent(AUDIO_NameIndex(c.name), c.in.data(), int(c.in.size()));
        const auto starts = Starts(c.name);
        ASSERT_EQ(starts.size(), 1u) << c.name;
        EXPECT_EQ(starts[0].args, c.out) << c.name;
    }
}

TEST_F(AudioNamesTest, SettersClampAndAModuleLackingANameBindsTheOthers) {
    WriteFiles("OhVolume");
    ASSERT_TRUE(AUDIO_StartupGame());
    EXPECT_LT(AUDIO_BindAllHandles(), 0);
    Listen();
    // Setting 300 first makes the 0 read below meaningful: it must come from clamping -5, not from
    // a parameter that was never written.
    AUDIO_SetParam(AUDIO_NameIndex("MusicVolume"), 300);
    EXPECT_GE(AUDIO_SetParam(AUDIO_NameIndex("MusicVolume"), -5), 0);
    EXPECT_GE(AUDIO_SetParam(AUDIO_NameIndex("SFx_pich_down"), 7), 0);
    EXPECT_GE(AUDIO_SetParam(AUDIO_NameIndex("GoalVolume"), 40000), 0);
    // The omitted name fails by itself, although binding reported an error for the whole table.
    EXPECT_LT(AUDIO_SetParam(AUDIO_NameIndex("OhVolume"), 5), 0);
    std::int32_t music = -1;
    ASSERT_EQ(PLIN_getparam(AUDIO_Handle(AUDIO_NameIndex("MusicVolume")), &music), 0);
    EXPECT_EQ(music, 0);
    EXPECT_EQ(LastValue("SFx_pich_down"), 1);
    EXPECT_EQ(LastValue("GoalVolume"), 32767);
    // Starting the events still works.
    AUDIO_FireEvent(AUDIO_NameIndex("Sfx_Pass"), nullptr, 0);
    EXPECT_EQ(Starts("Sfx_Pass").size(), 1u);
}

TEST_F(AudioNamesTest, HandlesFromAnEarlierLinkRebindOnFirstUse) {
    WriteFiles();
    ASSERT_TRUE(AUDIO_StartupGame());
    const PlinHandle old = *AUDIO_Handle(AUDIO_NameIndex("Sfx_GoalHorn"));
    AUDIO_ShutdownGame();
    ASSERT_TRUE(AUDIO_StartupGame());
    // The recorder subscribes before the stale handle goes in, so a start that reaches the new
    // link is heard.
    Listen();
    // Keep the handle of the old link: the first start must notice it is stale.
    *AUDIO_Handle(AUDIO_NameIndex("Sfx_GoalHorn")) = old;
    const std::int32_t horn = 50;
    AUDIO_FireEvent(AUDIO_NameIndex("Sfx_GoalHorn"), &horn, 1);
    const auto starts = Starts("Sfx_GoalHorn");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, Args{50});
}

} // namespace
