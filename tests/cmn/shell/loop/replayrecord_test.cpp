#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"
#include "cmn/replay/replay.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/loop/headless.h"
#include "content/content.h"
#include "lib/platform/memory/mem.h"
#include "matchdriver.h"
#include "setupgen/setupgen.h"
#include "support/built_tree.h"
#include "support/temp_dir.h"

#include "support/headless_match.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A scripted match with goals and restores records through the program's
// tick: each frame holds the clock's record, and a restore that goes back in
// time drops the frames after it, so the ring stays in time order.
TEST(ReplayRecording, AMatchRecordsTheClockAndRestoresRewindTheRing) {
    MatchPlan plan;
    plan.seed = 5;
    plan.goals = 3;
    plan.extrarestores = true;
    MatchDriver driver;
    const MatchRun run = driver.Play(plan);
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
        if (frames++ > 0) {
            EXPECT_GT(f.Tick(), previous) << "frame " << frames;
        }
        previous = f.Tick();
        std::uint32_t header;
        std::memcpy(&header, store.FrameData(i), 4);
        clocks += (header & 0xFFFF) == sizeof(ClockReplayRecord) && ((header >> 16) & 0x1F) == 0;
    }
    EXPECT_EQ(clocks, frames);
    EXPECT_EQ(frames + 1, store.FrameCount());
    CReplay::Shutdown();
}

// The program's own match: its init sequence makes the replay ready, its
// ticks record past the ring's 2044 frames, a highlight of the ring is saved
// during the match and, loaded again afterwards, plays the recorded clock.
class RecordedTicks final : public HeadlessObserver {
public:
    void TickDone(std::uint32_t tick) override {
        if (tick == 2600) {
            frames = CReplay::Store().FrameCount();
            const DataManager& store = CReplay::Store();
            std::memcpy(&lastClock, store.FrameData(store.Last()) + 4, sizeof lastClock);
            lastTime = store.Frame(store.Last()).Time();
            saved = CReplay::SaveHighlight("ZRV2K005.HLT", "Run");
        }
    }
    std::int32_t frames = 0;
    bool saved = false;
    ClockReplayRecord lastClock{};
    std::int32_t lastTime = 0;
};

TEST(ReplayRecording, TheProgramsMatchRecordsAndItsHighlightPlaysBack) {
    testsupport::TempDir content, user;
    std::string error;
    ASSERT_TRUE(testsupport::CopyBuiltTree(content / "tree", &error)) << error;
    setenv("XDG_RUNTIME_DIR", user.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (user / "data").c_str(), 1);
    auto setup = std::make_shared<GameData>();
    ASSERT_TRUE(SETUPGEN_Fill(setup.get(), SetupGenOptions{}));
    RecordedTicks watch;
    SHELL_SetHeadlessObserver(&watch);
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(content / "tree");
    HeadlessRun run = testsupport::UnpacedRun(setup, 7, 2700);
    SHELL_PlayHeadless(run);
    std::filesystem::current_path(home);
    SHELL_SetHeadlessObserver(nullptr);

    EXPECT_EQ(watch.frames, 2044); // the ring is full: 2043 frames and the head
    ASSERT_TRUE(watch.saved);
    EXPECT_EQ(CReplay::GetMode(), 0); // the match's end released it
    MEM_reset();                      // the program's end shut memory down
    ASSERT_TRUE(CReplay::LoadHighlight("ZRV2K005.HLT"));
    REPLAY_InitForMatch(); // the next match keeps the loaded ring
    REPLAY_Ready();
    CStoredTimeSource clock;
    clock.SetRate(1000, 1);
    CReplay::SetClock(&clock);
    CReplay::PlayRange(watch.lastTime - 60 * REPLAY_TICKTIME, watch.lastTime, 100);
    for (int i = 0; i < 40 && CReplay::GetMode() == 5; ++i) {
        clock.AddTime(100);
        CReplay::FrameTick();
    }
    EXPECT_EQ(CReplay::GetMode(), 2); // played to its end
    // The last frame delivered is the one before the end: its clock is at
    // most one tick from the last recorded one.
    const std::int32_t shown = CLOCK_GetReplayMinutes() * 60 + CLOCK_GetReplayDisplaySeconds();
    const ClockReplayRecord saved = watch.lastClock;
    EXPECT_GT(saved.periodlength, 0);
    EXPECT_LE(std::abs(g_MatchSide.replay.secondsleft * 30 + g_MatchSide.replay.ticksleft -
                       (saved.secondsleft * 30 + saved.ticksleft)),
              30);
    EXPECT_GE(shown, 0);
    CReplay::SetClock(nullptr);
    CReplay::Shutdown();
}

} // namespace
