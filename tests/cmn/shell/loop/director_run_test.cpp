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

#include <algorithm>
#include <fstream>
#include <iterator>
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
    HeadlessResult Play(CueDriver* driver, const std::string& hashes = "", bool poses = false,
                        std::uint32_t ticks = kTicks) {
        HeadlessRun run = testsupport::UnpacedRun(OnePeriodSetup(kSetupSeed), kSeed, ticks);
        run.hashPath = hashes;
        run.displayPoses = poses;
        return PlayInTree(run, driver);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The first tick where two streams part, 0 when they agree.
    static std::size_t Parting(const std::string& a, const std::string& b) {
        for (std::size_t at = 0; at < a.size() && at < b.size(); at += HEADLESS_RECORDSIZE)
            if (a.compare(at, HEADLESS_RECORDSIZE, b, at, HEADLESS_RECORDSIZE) != 0)
                return at / HEADLESS_RECORDSIZE + 1;
        return a.size() == b.size() ? 0 : std::min(a.size(), b.size()) / HEADLESS_RECORDSIZE + 1;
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

// What a scene does to the match does not depend on the display: a scene's
// start lets go of the figures' gameplay plays, and the pose each keeps is
// the tick's, not one the display posed between ticks (the streams parted
// from the scene's first tick).
TEST_F(DirectorRun, AScenePlaysTheSameMatchHeadlessAndPosedForDisplay) {
    constexpr std::uint32_t kShort = 140; // LIGHTS from tick 2, REPLAY 63, LIGHTS 124
    const std::string plain = user / "plain.bin", posed = user / "posed.bin";
    CueDriver headless(true), shown(true);
    ASSERT_EQ(Play(&headless, plain, false, kShort).ticks, kShort);
    ASSERT_EQ(Play(&shown, posed, true, kShort).ticks, kShort);
    ASSERT_GE(headless.steps.size(), 3u);
    EXPECT_EQ(shown.steps, headless.steps);
    const std::string a = Read(plain), b = Read(posed);
    ASSERT_EQ(a.size(), kShort * HEADLESS_RECORDSIZE);
    EXPECT_EQ(Parting(a, b), 0u);
}

} // namespace
