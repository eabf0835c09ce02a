#include "cmn/ai/events/cues.h"
#include "cmn/render_zqgl/matchview.h"

#include <gtest/gtest.h>

namespace {

TEST(MatchView, TheScenesCuesSetWhatItsHooksWouldSet) {
    RENDER_ResetMatchView();
    CUE_Clear();
    RENDER_SetDoor(2, 1);
    RENDER_SetDoor(6, 1); // no such door
    CUE_Post(CueShake{9});
    CUE_Post(CueFocus{1, -1});
    CUE_Post(CuePeriodProgress{300, 1200, 1});
    CUE_Post(CuePuckVisible{0});
    CUE_Post(CueFightRender{24, 1});
    CUE_Post(CueFightRender{99, 1}); // no such actor: ignored
    CUE_Post(CueIndicator{0, 3, 1, 127, 1});
    CUE_Post(CueShake{4}); // the later value stands
    RENDER_TakeCues(CUE_Current());
    const RenderMatchView& v = RENDER_MatchView();
    EXPECT_EQ(v.shake, 4);
    EXPECT_EQ(v.focusmode, 1);
    EXPECT_EQ(v.focusside, -1);
    EXPECT_FLOAT_EQ(v.periodprogress, 0.25f);
    EXPECT_EQ(v.periodstart, 1);
    EXPECT_EQ(v.puckvisible, 0);
    EXPECT_EQ(v.fightappearance[24], 1);
    EXPECT_EQ(v.indicators, 1);
    EXPECT_EQ(v.doorsopen[2], 1);
    CUE_Clear();
    CUE_Post(CueScene{SceneCall::CloseDoors});
    CUE_Post(CueScene{SceneCall::ClearIndicators});
    CUE_Post(CueScene{SceneCall::PresentationReset});
    CUE_Post(CuePeriodProgress{10, 0, 0}); // no length: no progress
    RENDER_TakeCues(CUE_Current());
    EXPECT_EQ(v.doorsopen[2], 0);
    EXPECT_EQ(v.indicators, 0);
    EXPECT_EQ(v.focusmode, 0);
    EXPECT_FLOAT_EQ(v.periodprogress, 0.0f);
    EXPECT_EQ(RENDER_Mode(2), 0);
    EXPECT_EQ(v.arenareflection, 1);
    EXPECT_EQ(RENDER_Mode(0), 1);
    CUE_Clear();
    RENDER_ResetMatchView();
}

} // namespace
