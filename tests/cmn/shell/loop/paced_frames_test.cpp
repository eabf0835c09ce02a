// A paced match draws its frames as they come, but no faster than the render
// layer's target frame rate (60 a second, two frames a tick): a frame ready
// early waits out its period instead of spinning through frames that show
// nothing new. Counted through the program's own frame loop on the null
// device, which draws in no time, so that nothing but the wait holds frames
// back; a busy machine only makes them fewer.
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FrameCount final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override { ticks = tick; }
    void FrameDone(std::uint32_t tick) override {
        // From the tenth tick on: the render layer has its rate once a frame
        // was drawn, and the first four ticks are never drawn.
        if (tick >= kFrom)
            ++frames;
    }
    static constexpr std::uint32_t kFrom = 10;
    std::uint32_t ticks = 0;
    int frames = 0;
};

class PacedFrames : public HeadlessTreeTest {};

TEST_F(PacedFrames, APacedMatchDrawsNoMoreThanTwoFramesATick) {
    auto setup = std::make_shared<GameData>();
    SetupGenOptions options;
    options.seed = 11;
    options.onePeriod = true;
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), options));
    HeadlessRun run;
    run.seed = 4;
    run.maxTicks = 90; // three seconds at 30 ticks a second
    run.setup = setup;
    FrameCount count;
    const HeadlessResult result = PlayInTree(run, &count);
    ASSERT_TRUE(result.capped);
    ASSERT_EQ(count.ticks, run.maxTicks);
    const int ticks = int(run.maxTicks - FrameCount::kFrom);
    EXPECT_GT(count.frames, 0);
    EXPECT_LE(count.frames, 2 * ticks + 6) << "frames over " << ticks << " ticks";
}

} // namespace
