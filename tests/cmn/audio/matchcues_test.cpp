#include "cmn/ai/events/cues.h"
#include "cmn/audio/matchcues.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioMatchCues, ChantsFollowThePostingOrderWithinATick) {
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
    EXPECT_EQ(AUDIO_MatchState().streamsstopped, 1u << 2);
    EXPECT_EQ(AUDIO_MatchState().crowdlevel, 300);
    EXPECT_EQ(AUDIO_MatchState().sounds, 2);
    KORT_CrowdInit();
    EXPECT_EQ(AUDIO_MatchState().crowdlevel, 0);
    EXPECT_EQ(AUDIO_MatchState().chant, -1);
    CUE_Clear();
    AUDIO_EndMatch();
}

} // namespace
