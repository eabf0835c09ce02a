#include "cmn/ai/matchstate.h"
#include "cmn/replay/replay.h"
#include "matchdriver.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A scripted match with goals and restores records through the program's
// tick: each frame holds the clock's record, and a restore that goes back in
// time drops the frames after it, so the ring stays in time order.
TEST(ReplayRecording, AMatchRecordsTheClockAndRestoresRewindTheRing) {
    MatchPlan plan;
    plan.seed = 5;
    plan.goals = 3;
    plan.extrarestores = true;
    const MatchRun run = PlayMatch(plan);
    ASSERT_GT(run.restores, 0);
    ASSERT_GE(run.score[0] + run.score[1], 1);
    const DataManager& store = CReplay::Store();
    ASSERT_GT(store.FramesStored(), 500);
    ASSERT_FALSE(store.Empty());
    std::int32_t frames = 0, clocks = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t i = store.Oldest(); i != store.Head(); i = store.Frame(i).Next()) {
        const ReplayFrame& f = store.Frame(i);
        ASSERT_TRUE(f.Valid());
        if (frames++ > 0)
            EXPECT_GT(f.Tick(), previous) << "frame " << frames;
        previous = f.Tick();
        std::uint32_t header;
        std::memcpy(&header, store.FrameData(i), 4);
        clocks += (header & 0xFFFF) == sizeof(ClockReplayRecord) && ((header >> 16) & 0x1F) == 0;
    }
    EXPECT_EQ(clocks, frames);
    EXPECT_EQ(frames + 1, store.FrameCount());
    CReplay::Shutdown();
}

} // namespace
