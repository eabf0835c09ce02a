#include "cmn/ai/events/cues.h"
#include "cmn/overlays/overlaymgr.h"
#include "cmn/replay/autoreplay.h"

#include <gtest/gtest.h>

namespace {

class OverlayManager : public ::testing::Test {
protected:
    void SetUp() override {
        COverlayManager::Init();
        CAutoReplayManager::Init();
        CUE_Clear();
    }
    void TearDown() override {
        COverlayManager::Release();
        CAutoReplayManager::Release();
        CUE_Clear();
    }
};

TEST_F(OverlayManager, QueuesAtMostTenAndNoneWhileAReplayPlays) {
    COverlayManager& m = COverlayManager::Get();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(m.QueueEvent(i, i + 1, i + 2), i < 10) << i;
    EXPECT_EQ(m.count, 10);
    EXPECT_EQ(m.pending[9].kind, 9);
    EXPECT_EQ(m.pending[9].b, 11);
    m.Update(); // no screen shows them: the frame takes the queue empty
    EXPECT_EQ(m.count, 0);
    CAutoReplayManager::Get().playing = 1;
    EXPECT_FALSE(m.QueueEvent(2, 0, 0));
    EXPECT_EQ(m.count, 0);
}

TEST_F(OverlayManager, TheTicksCuesQueueHideAndShowInPostingOrder) {
    COverlayManager& m = COverlayManager::Get();
    m.shown[3] = 1;
    CUE_Post(CueOverlay{31, 0, 0});
    CUE_Post(CueHideOverlays{});
    CUE_Post(CueOverlayItem{2});
    CUE_Post(CueFightPrompt{1, 24, 1});
    CUE_Post(CueOverlay{47, 5, 6});
    OVERLAY_TakeCues(CUE_Current());
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.pending[0].kind, 31);
    EXPECT_EQ(m.pending[1].kind, 47);
    EXPECT_EQ(m.pending[1].a, 5);
    EXPECT_EQ(m.shown[3], 0);
    EXPECT_EQ(m.stoppageitem, 2);
    EXPECT_EQ(m.prompt[1][0], 24);
    EXPECT_EQ(m.prompt[1][1], 1);
    EXPECT_EQ(m.prompt[0][0], -1);
}

} // namespace
