#include "cmn/ai/events/cues.h"
#include "cmn/ai/presentation.h"
#include "cmn/storyteller2/storyteller.h"

#include <gtest/gtest.h>

namespace {

class Storyteller : public ::testing::Test {
protected:
    void SetUp() override {
        CStoryteller::Create();
        CUE_Clear();
    }
    void TearDown() override {
        CStoryteller::Destroy();
        CUE_Clear();
    }
};

// Without story scripts no story runs: the match's story calls never make
// it busy, so the match flow never waits on it.
TEST_F(Storyteller, StaysIdleUnderTheMatchFlowsStoryCalls) {
    for (StoryCall call : {StoryCall::BeginPlay, StoryCall::FaceoffIntro, StoryCall::PlayStart,
                           StoryCall::PresentStep, StoryCall::EndPlay, StoryCall::BeginPlay})
        CUE_Post(CueStoryCall{call});
    CUE_Post(CueStory{32});
    STORY_TakeCues(CUE_Current());
    EXPECT_EQ(CStoryteller::Get().plays, 2);
    EXPECT_EQ(CStoryteller::Get().cues, 1);
    EXPECT_TRUE(MATCH_Story().Idle());
    EXPECT_FALSE(MATCH_Story().Presenting());
}

TEST_F(Storyteller, ItsAnswersAreInstalledWhileItExists) {
    CStoryteller::Get().active = CStoryteller::Get().presenting = 1;
    EXPECT_FALSE(MATCH_Story().Idle());
    EXPECT_TRUE(MATCH_Story().Presenting());
    CStoryteller::Destroy();
    EXPECT_TRUE(MATCH_Story().Idle()); // the default again
    EXPECT_FALSE(MATCH_Story().Presenting());
}

TEST_F(Storyteller, ItsSavedStateGoesOutAndComesBackWhole) {
    for (std::uint32_t i = 0; i < CStoryteller::kSaveSize; ++i)
        CStoryteller::Get().saved[i] = static_cast<std::uint8_t>(i * 3);
    std::uint8_t state[CStoryteller::kSaveSize];
    CStoryteller::Get().PrepareSave(state);
    CStoryteller::Create();
    EXPECT_EQ(CStoryteller::Get().saved[601], 0);
    CStoryteller::Get().RestoreSave(state);
    EXPECT_EQ(CStoryteller::Get().saved[601], static_cast<std::uint8_t>(601 * 3));
    EXPECT_FALSE(STORY_SaveGame("unused.gam")); // no snapshot manager: no save
}

} // namespace
