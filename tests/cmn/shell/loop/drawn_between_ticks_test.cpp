// Frames drawn between ticks, through the program's own frame loop in a
// window on Mesa: three frames a tick on the fixed frame clock stand a tick,
// two thirds and a third of a tick behind the simulation (the display clock
// runs from the stamp of the packet last applied), and the puck the scene
// draws stands that far back along its last step, so it moves between
// ticks. The hash stream is the one of a headless run that draws nothing.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/shell/gametimer.h"
#include "setupgen/setupgen.h"

#include "headless_tree.h"
#include "support/gl_child.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each drawn frame: how far the display clock stood from the simulation's,
// where the scene's puck was drawn, and the puck's last two positions.
class DrawnPuck final : public HeadlessObserver {
public:
    struct Frame {
        std::uint32_t tick = 0;
        float behind = 0; // ticks, negative behind the simulation
        CFVector3 drawn{0, 0, 0}, at{0, 0, 0}, before{0, 0, 0};
    };
    void FrameDone(std::uint32_t tick) override {
        const CAIObject* puck = AIOBJ_Get(AI_HANDLE_PUCK);
        const CTrajectory* drawn = RENDER_GetPuckTraj();
        if (!puck || !puck->trajectory || !drawn)
            return;
        theScenesPuck = theScenesPuck && drawn == puck->trajectory->trajectory;
        Frame f;
        f.tick = tick;
        f.behind = float(g_ZRVTimer.m_display.GetRaw() - g_ZRVTimer.m_sim.GetRaw()) /
                   float(CGameTimer::kUnitsPerTick);
        f.drawn = {drawn->output.m[3][0], drawn->output.m[3][1], drawn->output.m[3][2]};
        f.at = puck->trajectory->position;
        f.before = puck->trajectory->previousPosition;
        frames.push_back(f);
    }
    std::vector<Frame> frames;
    bool theScenesPuck = true;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checked in the windowed child.
void ExpectDrawnBetweenTicks(const DrawnPuck& watch) {
    EXPECT_TRUE(watch.theScenesPuck);
    // After a few ticks every tick's three frames stand where the fixed
    // clock puts them: one, two thirds and one third of a tick behind.
    int moving = 0, checked = 0, nth = 0, astray = 0;
    std::size_t firstAstray = 0;
    for (std::size_t i = 1; i < watch.frames.size(); ++i) {
        const DrawnPuck::Frame &f = watch.frames[i], &last = watch.frames[i - 1];
        nth = f.tick == last.tick ? nth + 1 : 0;
        if (f.tick < 10)
            continue;
        ++checked;
        ASSERT_LT(nth, 3) << "frame " << i;
        ASSERT_NEAR(f.behind, -1.0f + float(nth) / 3.0f, 0.04f) << "frame " << i;
        // Drawn that far back along the last step.
        if (std::abs(f.drawn.x - (f.at.x + (f.at.x - f.before.x) * f.behind)) > 0.05f ||
            std::abs(f.drawn.z - (f.at.z + (f.at.z - f.before.z) * f.behind)) > 0.05f)
            firstAstray = astray++ ? firstAstray : i;
        const float step = std::hypot(f.at.x - f.before.x, f.at.z - f.before.z);
        if (nth > 0 && step > 3 &&
            std::hypot(f.drawn.x - last.drawn.x, f.drawn.z - last.drawn.z) > step / 4)
            ++moving;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(astray, 0) << "first at frame " << firstAstray << ", tick "
                         << watch.frames[firstAstray].tick;
    // The puck moves between ticks through much of the live play.
    EXPECT_GT(moving, 100);
}

class DrawnBetweenTicks : public HeadlessTreeTest {};

TEST_F(DrawnBetweenTicks, ThePuckMovesAlongItsLastStepAndTheStreamStaysTheSame) {
    auto setup = std::make_shared<GameData>();
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    HeadlessRun run;
    run.unpaced = true;
    run.seed = 4;
    run.maxTicks = 450; // the face-off, the drop and live play
    run.setup = setup;
    run.draw = false;
    run.hashPath = user / "undrawn.bin";
    // Each run in a child of its own: SDL's video, started on its dummy
    // driver, would not start again for the window.
    testsupport::InGlChild([&] {
        PlayInTree(run, nullptr);
        return 0;
    });
    const std::string undrawn = ReadAll(run.hashPath);
    ASSERT_EQ(undrawn.size(), run.maxTicks * HEADLESS_RECORDSIZE);

    // In a window on Mesa; only the last ticks' frames feed the device (a
    // screenshot ends the run), the others run every step of the frame.
    run.window = true;
    run.width = 320;
    run.height = 240;
    run.draw = true;
    run.framesPerTick = 3;
    run.fixedFrameClock = true;
    run.hashPath = user / "drawn.bin";
    run.screenshots = {{run.maxTicks, user / "last.png"}};
    run.screenshotLead = 2;
    testsupport::InGlChild([&] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DrawnPuck watch;
        const HeadlessResult& result = PlayInTree(run, &watch);
        EXPECT_FALSE(result.screenshotFault);
        ExpectDrawnBetweenTicks(watch);
        return HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(ReadAll(run.hashPath) == undrawn);
}

} // namespace
