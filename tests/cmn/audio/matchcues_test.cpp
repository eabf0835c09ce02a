/*
 * Follows match cues from the posting list to the sounds they start. A test posts cues, hands the
 * current list to AUDIO_TakeCues, and then reads either the totals in AUDIO_MatchState or the
 * events the fixture recorded. AUDIO_InitMatch comes first, since it also installs the answers the
 * match asks for through MATCH_Audio, and AUDIO_EndMatch puts the defaults back. CUE_Clear
 * separates one tick's list from the next.
 */
#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/audio/crowdamb.h"
#include "cmn/audio/matchcues.h"
#include "cmn/audio/soundevent.h"
#include "cmn/gameinterface/gamedata.h"

#include "audio_fixture.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/ditty.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::int32_t>;

class AudioMatchCues : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        CUE_Clear();
    }
    // Ends the match for each test, including the one that has already ended it itself. Cues left
    // in the shared list are cleared so that they don't reach the next test.
    void TearDown() override {
        CUE_Clear();
        AUDIO_EndMatch();
        AudioFixture::TearDown();
    }
};

// The later of two chant cues wins: start after stop leaves chant 84, stop after start leaves -1,
// which stands for no chant.
TEST_F(AudioMatchCues, ChantsFollowThePostingOrderWithinATick) {
    AUDIO_InitMatch();
    struct Case {
        const char* what;
        bool stopfirst;
        std::int32_t chant;
    };
    for (const Case& c : {Case{"stop then start", true, 84}, Case{"start then stop", false, -1}}) {
        CUE_Clear();
        if (c.stopfirst)
            CUE_Post(CueChantStop{});
        CUE_Post(CueChantStart{84});
        if (!c.stopfirst)
            CUE_Post(CueChantStop{});
        AUDIO_TakeCues(CUE_Current());
        EXPECT_EQ(AUDIO_MatchState().chant, c.chant) << c.what;
    }
    CUE_Clear();
    CUE_Post(CueAudio{AudioCall::MasterVolume100});
    CUE_Post(CueStreamStop{2});
    CUE_Post(CueStreamStop{40}); // no such channel
    CUE_Post(CueCrowdLevel{300, 1});
    CUE_Post(CueSound{36, 0, {-1, -1, -1, -1}});
    CUE_Post(CueSoundEvent{104, 3, 20, -1});
    AUDIO_TakeCues(CUE_Current());
    EXPECT_EQ(AUDIO_MatchState().mastervolume, 100);
    // Channel 2 sets bit 2, giving 4. Channel 40 leaves no bit behind.
    EXPECT_EQ(AUDIO_MatchState().streamsstopped, 1u << 2);
    EXPECT_EQ(AUDIO_MatchState().crowdlevel, 300);
    // The CueSound and the CueSoundEvent make two; the stream stops and the crowd level don't
    // count as sounds.
    EXPECT_EQ(AUDIO_MatchState().sounds, 2);
    KORT_CrowdInit();
    EXPECT_EQ(AUDIO_MatchState().crowdlevel, 0);
    EXPECT_EQ(AUDIO_MatchState().chant, -1);
}

// A sound at a player's handle: the speed's strength first, then the
// player's distance and pan from the listener, then the flag; anyone who is
// no skater is heard centred.
TEST_F(AudioMatchCues, SoundsAtAPlayersHandleArePlacedAtThePlayer) {
    AUDIO_InitMatch();
    Listen();
    Skater* s = SKATER_Get(3);
    ASSERT_NE(s, nullptr);
    const Skater saved = *s;
    const float listener[3] = {0, 0, 0};
    AUDIO_SetListener(listener, 0);
    s->position[0] = 500; // 100 units to one side
    // A cue field of -1 drops its argument. Handle 3 with speed 60 and flag 1 gives strength,
    // distance, pan and flag; the same handle with neither speed nor flag gives distance 100 and
    // pan 16384 alone.
    const struct {
        CueSoundEvent cue;
        const char* event;
        Args args;
    } cases[] = {
        {{104, -1, 25, -1}, "Sfx_Pass", {500, 0, 0}},
        {{82, 3, 60, 1}, "Sfx_SlapShot", {1000, 100, 16384, 1}},
        {{128, 3, -1, -1}, "Sfx_StickHit", {100, 16384}},
        {{128, 44, -1, -1}, "Sfx_StickHit", {0, 0}}, // a net's handle
    };
    for (const auto& c : cases) {
        // Two cases start the same event, so without forgetting the earlier one the count of one
        // would fail.
        Forget();
        CUE_Clear();
        CUE_Post(c.cue);
        AUDIO_TakeCues(CUE_Current());
        const auto starts = Starts(c.event);
        ASSERT_EQ(starts.size(), 1u) << c.event;
        EXPECT_EQ(starts[0].args, c.args) << c.event << " at " << c.cue.handle;
    }
    *s = saved;
}

TEST_F(AudioMatchCues, EveryTicksCuesReachTheDispatcherInPostingOrder) {
    AUDIO_InitMatch();
    // The mode reads 0 while a match's audio runs and -1 after AUDIO_EndMatch.
    ASSERT_EQ(AUDIO_GetMode(), 0);
    Listen();
    // Two ticks drained within one frame: both reach the sounds.
    CUE_Post(CueSound{84, 3, {10, 20, 200, -1}});
    CUE_Post(CueCrowdOh{1, 500, 0});
    // The list is taken before it is cleared, so the first tick's sounds must already be with the
    // dispatcher when the second tick's cues are posted.
    AUDIO_TakeCues(CUE_Current());
    CUE_Clear();
    CUE_Post(CueSound{84, 3, {30, 40, 50, -1}});
    CUE_Post(CueSound{4, 0, {}}); // no entry: ignored
    CUE_Post(CueMusic{43});
    AUDIO_TakeCues(CUE_Current());
    const auto stops = Starts("Sfx_SkateStops");
    ASSERT_EQ(stops.size(), 2u);
    // The third value 200 is cut to 127 while 50 passes unchanged, and the unused -1 adds no
    // fourth argument.
    EXPECT_EQ(stops[0].args, (Args{10, 20, 127}));
    EXPECT_EQ(stops[1].args, (Args{30, 40, 50}));
    ASSERT_EQ(Starts("C_OHhigh_event").size(), 1u);
    EXPECT_EQ(Starts("C_OHhigh_event")[0].args, Args{500});
    EXPECT_EQ(AUDIO_LastMusicCue(), 43);
}

TEST_F(AudioMatchCues, TheMatchAsksTheInstalledAnswers) {
    AUDIO_InitMatch();
    ASSERT_EQ(AUDIO_GetMode(), 0);
    const float at[3] = {0, 0, 5000};
    std::int32_t pan = -1;
    std::int32_t volume = -1;
    MATCH_Audio().CalcPan(at, &pan, &volume);
    // One fifth of 5000, the same scale as 500 to 100 for the sound at a player's handle. This
    // result therefore grows with distance.
    EXPECT_EQ(volume, 1000);
    EXPECT_EQ(pan, 32768);
    EXPECT_EQ(MATCH_Audio().ImpactVolume(21, 'M'), 488);
    KORT_CrowdInit();
    CROWD_SetAmbience(420, 0, 0);
    EXPECT_EQ(MATCH_Audio().CrowdExcitement(), 420) << "the last excitement the crowd was sent";
    AUDIO_EndMatch();
    EXPECT_EQ(AUDIO_GetMode(), -1);
    EXPECT_EQ(MATCH_Audio().ImpactVolume(21, 'M'), 0) << "the default again";
    EXPECT_EQ(MATCH_Audio().CrowdExcitement(), 0);
}

// The anthem plays for the team with more goals, the first on a tie.
TEST_F(AudioMatchCues, TheAnthemIsTheLeadingTeams) {
    Coach* first = COACH_Get(0);
    Coach* second = COACH_Get(1);
    ASSERT_TRUE(first && second);
    // Scores and club codes are global, so both are copied here and written back at the end.
    const std::int16_t goals[2] = {first->goals, second->goals};
    const std::uint32_t codes[2] = {g_GameData.team[0].code2, g_GameData.team[1].code2};
    g_GameData.team[0].code2 = 40;
    g_GameData.team[1].code2 = 45;
    AUDIO_InitMatch();
    Listen();
    // Code 40 gives anthem 6 and code 45 gives anthem 11. The 0:0 row settles the tie in favour of
    // the first team.
    const struct {
        std::int16_t first, second;
        std::int32_t anthem;
    } cases[] = {{0, 0, 6}, {1, 2, 11}, {3, 2, 6}};
    for (const auto& c : cases) {
        Forget();
        first->goals = c.first;
        second->goals = c.second;
        AUDIO_PlaySoundEvent(1114);
        AUDIO_PlaySoundEvent(1113); // released for the next case
        const auto anthems = Starts("CAmb_Anthems");
        ASSERT_EQ(anthems.size(), 1u) << c.first << ":" << c.second;
        EXPECT_EQ(anthems[0].args, Args{c.anthem}) << c.first << ":" << c.second;
    }
    first->goals = goals[0];
    second->goals = goals[1];
    g_GameData.team[0].code2 = codes[0];
    g_GameData.team[1].code2 = codes[1];
}

} // namespace
