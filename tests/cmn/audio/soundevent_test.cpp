/*
 * Plays sound events by number through AUDIO_PlaySoundEvent and compares the recorded sound-system
 * calls with what each number should start. The fixture brings the game audio up on files it
 * writes itself, records the calls and then puts time under a virtual timer. A typical check calls
 * Forget, plays a number, then reads Starts for the named event and Mixed for the closing mix
 * step. Other tests follow state that lasts from one play to the next: the audio slots, the last
 * music cue, the last tune preset and the limit on board hits.
 */
#include "cmn/audio/soundevent.h"

#include "audio_fixture.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/ditty.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Args = std::vector<std::int32_t>;

class SoundEventTest : public AudioFixture {
protected:
    // The files are written before startup and listening begins after it. The closing Forget drops
    // what has been recorded so far, so a test begins with an empty call list and a marked
    // parameter.
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        ASSERT_TRUE(AUDIO_StartupGame());
        Listen();
        Forget();
        // After the file system: its device thread must not take part in virtual time.
        timer_.emplace();
    }
    // The anthem test registers a query object that lives on its own stack and is gone by now, so
    // the pointer must not stay registered for later tests.
    void TearDown() override {
        timer_.reset();
        AUDIO_SetMatchQuery(nullptr);
        AudioFixture::TearDown();
    }
    // Marks the mixer's parameter, so that Mixed sees whether a call refreshed it.
    void Forget() {
        AudioFixture::Forget();
        AUDIO_SetParamRaw(AUDIO_NameIndex("send_menuloop_volume"), -1);
        calls.clear();
    }
    // v starts at the marker value, so a read that leaves it untouched also counts as not mixed.
    bool Mixed() {
        std::int32_t v = -1;
        PLIN_getparam(AUDIO_Handle(AUDIO_NameIndex("send_menuloop_volume")), &v);
        return v != -1;
    }
    // Recorded calls whose name is not below AUDIO_EVENTCOUNT are left out, so other traffic does
    // not disturb the count.
    int EventStarts() const {
        int n = 0;
        for (const RecordedCall& c : calls)
            n += c.name < AUDIO_EVENTCOUNT;
        return n;
    }
    std::optional<VirtualTimer> timer_;
};

TEST_F(SoundEventTest, PlainEntriesStartTheirEventWithTheCallersArgumentsInOrder) {
    // The out column differs from in where an entry adjusts its arguments: for 84 the third value
    // 200 arrives as 127 while 30 passes unchanged for 1015, 123 replaces the second value 6 with
    // 1000, and 144 and 1060 exchange the first and fourth values.
    const struct {
        std::uint32_t number;
        Args in;
        const char* event;
        Args out;
    } cases[] = {
        {1, {}, "FESFX_OK", {}},
        {1068, {}, "FESFX_OK", {}},
        {5, {}, "FESFX_Back", {}},
        {67, {40}, "Sfx_FeSlider", {40}},
        {84, {10, 20, 200}, "Sfx_SkateStops", {10, 20, 127}},
        {1015, {10, 20, 30}, "Sfx_SkateStops", {10, 20, 30}},
        {82, {1, 2, 3, 1}, "Sfx_SlapShot", {1, 2, 3, 1}},
        {123, {5, 6, 7, 1}, "Sfx_SlapShot", {5, 1000, 7, 1}},
        {144, {600, 300, 4000, 1}, "sfx_playercollisions", {1, 300, 4000, 600}},
        {1060, {600, 300, 4000, 3}, "sfx_playercollisions", {3, 300, 4000, 600}},
        {1075, {}, "FESFX_C_FlyInA", {}},
        {1105, {}, "FESFX_PC_Tab", {}},
        {1120, {}, "SFX_Bell", {}},
    };
    for (const auto& c : cases) {
        Forget();
        AUDIO_PlaySoundEvent(c.number, int(c.in.size()), c.in.data());
        const auto starts = Starts(c.event);
        ASSERT_EQ(starts.size(), 1u) << c.number;
        EXPECT_EQ(starts[0].args, c.out) << c.number;
        // One start of the named event and one in total, so no second event slips in beside it.
        EXPECT_EQ(EventStarts(), 1) << c.number;
        EXPECT_TRUE(Mixed()) << c.number;
    }
}

TEST_F(SoundEventTest, NumbersWithoutAnEntryDoNothingAndClosingOnlyNumbersOnlyMix) {
    const struct {
        std::uint32_t number;
        bool mixes;
    } cases[] = {{30, false},   {4, false}, {0, false},   {1005, false}, {999, false},
                 {5000, false}, {25, true}, {1000, true}, {1056, true}};
    for (const auto& c : cases) {
        Forget();
        // Four arguments go to each number here, so the silence cannot be blamed on a missing
        // argument.
        AUDIO_PlaySoundEvent(c.number, {1, 2, 3, 4});
        EXPECT_EQ(Mixed(), c.mixes) << c.number;
        EXPECT_EQ(c.number == 5 ? 1 : 0, EventStarts()) << c.number;
    }
    // An argument count beyond 12 is read as 12, a negative one as none.
    std::int32_t many[20] = {7, 8, 9};
    Forget();
    AUDIO_PlaySoundEvent(74, 20, many);
    ASSERT_EQ(Starts("Sfx_Whistle").size(), 1u);
    EXPECT_EQ(Starts("Sfx_Whistle")[0].args, (Args{7, 8, 9}));
    Forget();
    // The array still begins with 7, 8, 9, yet three zeros arrive: arguments that were not passed
    // are filled with 0 instead of being read through the pointer.
    AUDIO_PlaySoundEvent(74, -3, many);
    EXPECT_EQ(Starts("Sfx_Whistle")[0].args, (Args{0, 0, 0}));
}

TEST_F(SoundEventTest, SpecialEntries) {
    // The intro tune started with the match is released by the first tune.
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_INTROTUNE), nullptr);
    AUDIO_PlaySoundEvent(63);
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_INTROTUNE), nullptr);
    EXPECT_EQ(Starts("CAmb_IntroTune3").size(), 1u);
    EXPECT_EQ(DITTY_LastPresetInfo(), 2);
    AUDIO_PlaySoundEvent(1122);
    EXPECT_EQ(DITTY_LastPresetInfo(), 7);

    // 33 leaves a cheer held in its slot. 113 must empty that slot and also start the puck drop
    // with its own two arguments.
    AUDIO_PlaySoundEvent(33);
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_GOALCHEER), nullptr);
    AUDIO_PlaySoundEvent(113, {300, 400});
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_GOALCHEER), nullptr);
    EXPECT_EQ(Starts("Sfx_FaceOffPuckDrop")[0].args, (Args{300, 400}));

    AUDIO_PlaySoundEvent(29);
    EXPECT_EQ(Starts("C_OHhigh_event")[0].args, Args{0});
    AUDIO_PlaySoundEvent(166);
    // A repeated 166 starts its event again, unlike the anthem, where a held one blocks the next.
    AUDIO_PlaySoundEvent(166);
    EXPECT_EQ(Starts("C_CheerHighEvent").size(), 2u);
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_CHEERHIGH), nullptr);
    AUDIO_PlaySoundEvent(1116);
    EXPECT_NE(AUDIO_Slot(AUDIOSLOT_FIGHTWIN), nullptr);
}

TEST_F(SoundEventTest, TheAnthemPlaysOnlyForATeamOfTheTwentyAndOnce) {
    struct Teams final : IAudioMatchQuery {
        int id = 0;
        int AnthemTeamId() override { return id; }
    } teams;
    AUDIO_SetMatchQuery(&teams);
    // 33 and 54 lie just outside the accepted ids, 34 to 53.
    for (int id : {33, 54, -1}) {
        teams.id = id;
        AUDIO_PlaySoundEvent(1114);
        EXPECT_TRUE(Starts("CAmb_Anthems").empty()) << id;
    }
    teams.id = 53;
    AUDIO_PlaySoundEvent(1114);
    teams.id = 34;
    AUDIO_PlaySoundEvent(1114); // one is held already
    ASSERT_EQ(Starts("CAmb_Anthems").size(), 1u);
    // The argument is the team id counted from 34, so 53 gives 19. Had the second request been
    // honoured, another start with 0 would be listed.
    EXPECT_EQ(Starts("CAmb_Anthems")[0].args, Args{19});
    AUDIO_PlaySoundEvent(1113);
    EXPECT_EQ(AUDIO_Slot(AUDIOSLOT_ANTHEM), nullptr);
}

TEST_F(SoundEventTest, MusicCuesPlayOncePerManagerLife) {
    AUDIO_PlaySoundEvent(1112);
    EXPECT_EQ(AUDIO_LastMusicCue(), 43);
    AUDIO_PlaySoundEvent(1113);
    EXPECT_EQ(AUDIO_LastMusicCue(), 31);
    // A cue counts as played even after a different one has followed it, so the last cue stays at
    // 31. The restart below makes 43 playable again.
    AUDIO_PlaySoundEvent(1112);
    EXPECT_EQ(AUDIO_LastMusicCue(), 31) << "cue 43 played already";
    AUDIO_ShutdownGame();
    ASSERT_TRUE(AUDIO_StartupGame());
    AUDIO_PlaySoundEvent(1112);
    EXPECT_EQ(AUDIO_LastMusicCue(), 43);
}

TEST_F(SoundEventTest, BoardHitsInQuickSuccessionAreLimited) {
    // Returns the variant the event was started with, or -1 if the hit was dropped. Forget runs
    // first, so Starts and a later Mixed describe this hit alone.
    auto hit = [&] {
        Forget();
        AUDIO_PlaySoundEvent(96, {100, 200, 300, 1});
        const auto s = Starts("Sfx_PuckHitBoards");
        return s.empty() ? -1 : s[0].args[3];
    };
    std::vector<int> variants;
    for (int i = 0; i < 6; ++i) {
        variants.push_back(hit());
        timer_->ticks(24);
    }
    // The hits are 24 ticks apart. Five keep the variant 1 they asked for; the sixth is changed to
    // 2 and begins the block.
    EXPECT_EQ(variants, (std::vector<int>{1, 1, 1, 1, 1, 2}));
    // Blocked for 100 ticks from the sixth: dropped without the closing steps.
    timer_->ticks(70);
    // The 24 ticks at the end of the loop plus 70 make 94, still inside the 100. The dropped hit
    // does not prolong the block: 10 more ticks make 104 and the next hit plays.
    EXPECT_EQ(hit(), -1);
    EXPECT_FALSE(Mixed());
    timer_->ticks(10);
    EXPECT_EQ(hit(), 1);
    // Hits 25 ticks apart never count up.
    for (int i = 0; i < 8; ++i) {
        // One tick more than the spacing that counted up above, and repeated for more hits than
        // the six that brought on the limit.
        timer_->ticks(25);
        EXPECT_EQ(hit(), 1) << i;
    }
    // Variant 0 is never limited.
    Forget();
    AUDIO_PlaySoundEvent(96, {1, 2, 3, 0});
    EXPECT_EQ(Starts("Sfx_PuckHitBoards")[0].args[3], 0);
}

TEST_F(SoundEventTest, NothingPlaysWhileTheManagerIsStopped) {
    AUDIO_ShutdownGame();
    AUDIO_PlaySoundEvent(5);
    // Nothing is forgotten after the shutdown, so this covers both steps: neither the shutdown nor
    // the event may leave a recorded call.
    EXPECT_TRUE(calls.empty());
}

} // namespace
