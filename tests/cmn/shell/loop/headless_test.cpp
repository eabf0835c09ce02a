#include "cmn/shell/loop/headless.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/quit.h"
#include "support/ai_world.h"

#include <gtest/gtest.h>

namespace {

// The runner reads the match and never writes it: the snapshot bytes are the
// same before and after each of its hooks, whatever the match's own end word
// says, and at game over it leaves through the quit word as a person would.
TEST(HeadlessRunner, ObservesTheMatchAndLeavesAtGameOverThroughTheQuit) {
    FakeAIWorld world;
    world.UseMilestones();
    HeadlessRun run;
    run.seed = 7;
    SHELL_SetHeadlessRun(&run);
    HEADLESS_BeforeStart();
    ASSERT_EQ(COACH_Get(0)->matchend, 0);

    const std::uint64_t start = HEADLESS_StateHash();
    ASSERT_NE(start, 0u);
    HEADLESS_AfterStart();
    EXPECT_EQ(HEADLESS_StateHash(), start);
    HEADLESS_AfterTick();
    EXPECT_EQ(HEADLESS_StateHash(), start);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 0);
    EXPECT_FALSE(SHELL_HeadlessResult().gameOver);

    GAMESTATE_Set(GAME_STATE_GAME_OVER);
    const std::uint64_t over = HEADLESS_StateHash();
    HEADLESS_AfterTick();
    EXPECT_EQ(HEADLESS_StateHash(), over);
    EXPECT_EQ(GAMEFLOW_GetQuit(), 2);
    EXPECT_TRUE(SHELL_HeadlessResult().gameOver);
    EXPECT_EQ(SHELL_HeadlessResult().ticks, 2u);

    HEADLESS_AfterEnd();
    SHELL_SetHeadlessRun(nullptr);
}

} // namespace
