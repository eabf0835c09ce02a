// A paced match draws its frames as they come, but no faster than the render
// layer's target frame rate (60 a second): a frame ready early waits out its
// period instead of spinning through frames that show nothing new. Counted
// through the program's own frame loop on the null device, which draws in no
// time, so that nothing but the wait holds frames back, against the wall
// time they took: a busy machine makes the match slower and frames fewer, so
// the bound holds however loaded the machine is.
#include "setupgen/setupgen.h"

#include "headless_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

class FrameCount final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override { ticks = tick; }
    void FrameDone(std::uint32_t tick) override {
        // From the tenth tick on: the render layer has its rate once a frame
        // was drawn, and the first four ticks are never drawn.
        if (tick < kFrom)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (frames++ == 0)
            first = now;
        seconds = std::chrono::duration<double>(now - first).count();
    }
    static constexpr std::uint32_t kFrom = 10;
    std::uint32_t ticks = 0;
    int frames = 0;
    std::chrono::steady_clock::time_point first;
    double seconds = 0; // from the first frame counted to the last
};

class PacedFrames : public HeadlessTreeTest {};

TEST_F(PacedFrames, APacedMatchDrawsNoMoreThanSixtyFramesASecond) {
    const auto setup = OnePeriodSetup(11);
    ASSERT_TRUE(setup);
    HeadlessRun run;
    run.seed = 4;
    run.maxTicks = 90; // three seconds at 30 ticks a second
    run.setup = setup;
    FrameCount count;
    const HeadlessResult result = PlayInTree(run, &count);
    ASSERT_TRUE(result.capped);
    ASSERT_EQ(count.ticks, run.maxTicks);
    ASSERT_GT(count.frames, 1);
    // Each frame began a 60th of a second after the one before, or later; a
    // few more for the first frame's own time, as frames are seen at their end.
    EXPECT_LE(count.frames - 1, int(count.seconds * 60) + 5)
        << count.frames << " frames in " << count.seconds << " s";
}

} // namespace
