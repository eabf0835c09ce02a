// Frames drawn between ticks, through the program's own frame loop in a
// window on Mesa: three frames a tick on the fixed frame clock stand a tick,
// two thirds and a third of a tick behind the simulation (the display clock
// runs from the stamp of the packet last applied), and the puck the scene
// draws and the root of each skater's drawn pose stand that far back along
// their last step, so they move between ticks; each skater's actor transform,
// which the scene culls and aims the cameras by, stands where his pose is
// drawn. The hash stream is the one of a headless run that draws nothing;
// the screenshots a number of frames after a tick are those frames.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/render_zqgl/hrinterface.h"
#include "cmn/render_zqgl/rensys.h"
#include "cmn/shell/gametimer.h"
#include "lib/anim/anim_request.h"
#include "lib/anim/player_part.h"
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

// A drawn place and the last two positions of what was drawn there.
struct Drawn {
    CFVector3 drawn{0, 0, 0}, at{0, 0, 0}, before{0, 0, 0};
    bool posed = true;
    bool actorThere = true; // the actor's transform stands at the drawn root
};

// The root of the skaters' display poses, as the scene skins them.
std::vector<Drawn> DrawnSkaters() {
    std::vector<Drawn> out(AI_SKATER_HANDLES);
    for (int h = 0; h < AI_SKATER_HANDLES; ++h) {
        const CAIObject* a = AIOBJ_Get(h);
        const auto* skel = a ? CLASS_cast<const CSkelTrajectory*>(a->trajectory) : nullptr;
        auto* part =
            skel && skel->animPart ? CLASS_cast<CPlayerAnimPart*>(skel->animPart->part) : nullptr;
        const CFMatrix4* pose = part ? part->GetMatrices(1, 1) : nullptr;
        if (!pose) {
            out[std::size_t(h)] = Drawn{{}, {}, {}, false};
            continue;
        }
        Drawn& d = out[std::size_t(h)];
        d = Drawn{{pose[0].m[3][0], pose[0].m[3][1], pose[0].m[3][2]},
                  skel->position,
                  skel->previousPosition};
        const CFMatrix4* actor = CHRInterface::GetActorTransform(h);
        d.actorThere = actor && std::abs(actor->m[3][0] - d.drawn.x) <= 0.05f &&
                       std::abs(actor->m[3][1] - d.drawn.y) <= 0.05f &&
                       std::abs(actor->m[3][2] - d.drawn.z) <= 0.05f;
    }
    return out;
}

// Each drawn frame: how far the display clock stood from the simulation's,
// where the scene's puck and the skaters were drawn, and their last two
// positions.
class DrawnPuck final : public HeadlessObserver {
public:
    struct Frame : Drawn {
        std::uint32_t tick = 0;
        float behind = 0; // ticks, negative behind the simulation
        std::vector<Drawn> skaters;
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
        f.skaters = DrawnSkaters();
        frames.push_back(f);
    }
    std::vector<Frame> frames;
    bool theScenesPuck = true;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How many of the drawn places stood astray of `behind` ticks back along
// their last step, and how many moved by a quarter of a step of more than 3
// since the frame before in the same tick.
struct Placed {
    int astray = 0, moving = 0, actorsAstray = 0;
    void Check(const Drawn& d, const Drawn* last, float behind) {
        actorsAstray += !d.actorThere;
        if (std::abs(d.drawn.x - (d.at.x + (d.at.x - d.before.x) * behind)) > 0.05f ||
            std::abs(d.drawn.y - (d.at.y + (d.at.y - d.before.y) * behind)) > 0.05f ||
            std::abs(d.drawn.z - (d.at.z + (d.at.z - d.before.z) * behind)) > 0.05f)
            ++astray;
        const float step = std::hypot(d.at.x - d.before.x, d.at.z - d.before.z);
        if (last && step > 3 &&
            std::hypot(d.drawn.x - last->drawn.x, d.drawn.z - last->drawn.z) > step / 4)
            ++moving;
    }
};

// Checked in the windowed child.
void ExpectDrawnBetweenTicks(const DrawnPuck& watch) {
    EXPECT_TRUE(watch.theScenesPuck);
    // After a few ticks every tick's three frames stand where the fixed
    // clock puts them: one, two thirds and one third of a tick behind.
    Placed puck, skaters;
    int checked = 0, nth = 0, skatersChecked = 0;
    std::size_t firstAstray = 0;
    for (std::size_t i = 1; i < watch.frames.size(); ++i) {
        const DrawnPuck::Frame &f = watch.frames[i], &last = watch.frames[i - 1];
        nth = f.tick == last.tick ? nth + 1 : 0;
        if (f.tick < 10)
            continue;
        ++checked;
        ASSERT_LT(nth, 3) << "frame " << i;
        ASSERT_NEAR(f.behind, -1.0f + float(nth) / 3.0f, 0.04f) << "frame " << i;
        const int before = puck.astray + skaters.astray;
        puck.Check(f, nth > 0 ? &last : nullptr, f.behind);
        for (std::size_t k = 0; k < f.skaters.size(); ++k)
            if (f.skaters[k].posed) {
                ++skatersChecked;
                const Drawn& was = last.skaters[k];
                skaters.Check(f.skaters[k], nth > 0 && was.posed ? &was : nullptr, f.behind);
            }
        if (!firstAstray && puck.astray + skaters.astray > before)
            firstAstray = i;
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(skatersChecked, 10 * checked);
    EXPECT_EQ(skaters.actorsAstray, 0);
    EXPECT_EQ(puck.astray + skaters.astray, 0)
        << "puck " << puck.astray << ", skaters " << skaters.astray << "; first at frame "
        << firstAstray << ", tick " << watch.frames[firstAstray].tick;
    // The puck and the skaters move between ticks through much of the live
    // play.
    EXPECT_GT(puck.moving, 100);
    EXPECT_GT(skaters.moving, 1000);
}

class DrawnBetweenTicks : public HeadlessTreeTest {};

TEST_F(DrawnBetweenTicks, ThePuckAndTheSkatersMoveAlongTheirLastStepAndTheStreamStaysTheSame) {
    const auto setup = OnePeriodSetup(11);
    ASSERT_TRUE(setup);
    HeadlessRun run =
        testsupport::UnpacedRun(setup, 4, 450); // the face-off, the drop and live play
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
    // The frames of the tick before the last counted from its first; three
    // on is the last tick's first.
    const std::uint32_t before = run.maxTicks - 1;
    run.screenshots = {{run.maxTicks, user / "last.png"},
                       {before, user / "later.png", 3},
                       {before, user / "first.png"},
                       {before, user / "second.png", 1}};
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
    const std::string first = ReadAll(user / "first.png"), last = ReadAll(user / "last.png");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    EXPECT_FALSE(ReadAll(user / "second.png") == first) << "nothing moved between ticks";
    EXPECT_TRUE(ReadAll(user / "later.png") == last);
    EXPECT_FALSE(first == last);
}

} // namespace
