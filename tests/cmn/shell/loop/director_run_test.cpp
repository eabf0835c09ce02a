// The director in a real headless match: the director cue state plays the
// content's directed sets step by step through the program's tick (the
// kept bundle's lights scene, "LIGHTS", "REPLAY", "LIGHTS") and the DCAT box names
// what plays.
#include "cmn/render_zqgl/scenetraj.h"
#include "cmn/replay/dircue.h"
#include "cmn/replay/director.h"
#include "cmn/shell/loop/headless.h"
#include "support/headless_match.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CueDriver final : public HeadlessObserver {
public:
    explicit CueDriver(bool drive) : drive(drive) {}
    void MatchStarted() override {
        if (!drive)
            return;
        DIRCUE_Reset();
        DIRCUE_Enter();
    }
    void TickDone(std::uint32_t) override {
        if (!drive)
            return;
        const std::string step = DIR_DcatText(2);
        if (!step.empty() && (steps.empty() || steps.back() != step))
            steps.push_back(step);
        if (cat.empty())
            cat = DIR_DcatText(0);
        replayTicks += DIR_IsReplayScript() ? 1 : 0;
        lightScripted += RENDER_GetGroupTrajA(0)->scripted ? 1 : 0;
        DIRCUE_Update();
    }
    void MatchEnded() override {
        if (drive)
            DIRCUE_Exit();
    }
    bool drive;
    std::vector<std::string> steps;
    std::string cat;
    int replayTicks = 0, lightScripted = 0;
};

class DirectorRun : public HeadlessTreeTest {
protected:
    HeadlessResult Play(CueDriver* driver) {
        return PlayInTree(testsupport::UnpacedRun(OnePeriodSetup(kSetupSeed), kSeed, kTicks),
                          driver);
    }
    static constexpr std::uint32_t kSetupSeed = 3, kSeed = 4, kTicks = 200;
};

// In a real headless match the cue state plays the content's first set
// step by step: its lights scene drives the arena's light, the DCAT box
// names the set's category, and a "LIGHTS" step follows the "REPLAY" one.
TEST_F(DirectorRun, TheCueStatePlaysTheContentsSetStepByStep) {
    CueDriver driver(true);
    EXPECT_EQ(Play(&driver).ticks, kTicks);
    ASSERT_GE(driver.steps.size(), 3u);
    EXPECT_EQ(driver.steps[0], "LIGHTS");
    EXPECT_EQ(driver.steps[1], "REPLAY");
    EXPECT_EQ(driver.steps[2], "LIGHTS");
    EXPECT_EQ(driver.cat, "cue_00 (1/97)");
    EXPECT_GT(driver.replayTicks, 0);
    EXPECT_GT(driver.lightScripted, 0) << "the scene drove the arena's light";
}

} // namespace
