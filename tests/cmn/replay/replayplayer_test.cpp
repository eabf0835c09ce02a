// The user's replay player over a recorded window: seeks, steps and scrubs
// stay inside the window, and the frame shown is counted from its oldest.
#include "cmn/replay/replay.h"
#include "cmn/replay/replayplayer.h"
#include "cmn/shell/gametimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::int32_t gValue = 0;
DataProvider* gProvider = nullptr;
std::vector<std::int32_t> gShown; // the values played

void Record() {
    gProvider->Submit(&gValue, 4, 7);
}
// The -1 survives when the payload is missing or not four bytes long, and no recorded tick number
// is negative, so a bad playback cannot pass for a real frame.
void Play(const ReplayPlaybackInfo* info) {
    std::int32_t v = -1;
    if (info->aData && info->aSize == 4)
        std::memcpy(&v, info->aData, 4);
    gShown.push_back(v);
}

class ReplayPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        CReplay::Shutdown();
        CReplay::SetClock(&clock);
        clock.SetRate(1000, 1);
        clock.SetTime(0);
        // Ticks derives its values from this timer, so it must start from zero for the first
        // recorded value to be 0.
        g_ZRVTimer.ResetSimTimers();
        CReplay::Init(160000, 0, 0.75f);
        gProvider = CReplay::Providers().AddProvider(Record, Play, nullptr, "Value");
        CReplay::Ready();
        gShown.clear();
    }
    void TearDown() override {
        CReplay::Shutdown();
        // The clock is a member of the fixture, so its address must be withdrawn before the
        // fixture is destroyed.
        CReplay::SetClock(nullptr);
        g_ZRVTimer.ResetSimTimers();
    }
    // Live ticks recording the tick number.
    void Ticks(std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            // The value is set before EndTick and the timer advances after it, so the first pass
            // gives 0, the next 1, and a frame's value equals its distance from the oldest.
            gValue = g_ZRVTimer.m_sim.GetRaw() / REPLAY_TICKTIME;
            CReplay::EndTick();
            g_ZRVTimer.Advance();
        }
    }
    std::int32_t Shown() {
        // Emptied first so that only this show counts; -1 then means nothing was played, or Play
        // had no usable data.
        gShown.clear();
        REPLAY_Show();
        return gShown.empty() ? -1 : gShown.back();
    }
    CStoredTimeSource clock;
};

TEST_F(ReplayPlayer, NothingRecordedMovesNothing) {
    REPLAY_Seek(-1);
    REPLAY_StepBack(5);
    REPLAY_SeekFrames(3);
    EXPECT_EQ(REPLAY_GetLength(), 0);
    EXPECT_EQ(REPLAY_CountPlayed(), 0);
    EXPECT_EQ(Shown(), -1);
}

TEST_F(ReplayPlayer, SeeksAndStepsStayInsideTheRecordedWindow) {
    Ticks(200);
    ASSERT_EQ(REPLAY_GetLength(), 200);
    REPLAY_SetMode(3);
    REPLAY_SetMode(4);
    REPLAY_SetMode(2);
    const struct {
        void (*move)(std::int32_t);
        std::int32_t argument;
        std::int32_t played; // frames after the oldest, afterwards
    } steps[] = {
        {REPLAY_Seek, -1, 199},
        {REPLAY_StepBack, 120, 79},
        {REPLAY_StepForward, 1, 80},
        {REPLAY_StepBack, 500, 0},
        {REPLAY_StepForward, 1000, 199},
        {REPLAY_Seek, 0, 0},
        {REPLAY_Seek, 50 * REPLAY_TICKTIME, 50},
        {REPLAY_Seek, 50 * REPLAY_TICKTIME + 1, 50}, // between two frames: the earlier
        {REPLAY_SeekFrames, 30, 30},
        {REPLAY_SeekFrames, 9999, 199},
        {REPLAY_SeekFrames, -4, 0},
    };
    // The moves run in table order and each starts where the last one ended: from 199 back 120 is
    // 79, forward 1 is 80, and back 500 stops at 0.
    for (const auto& s : steps) {
        s.move(s.argument);
        EXPECT_EQ(REPLAY_CountPlayed(), s.played) << s.argument;
        EXPECT_EQ(Shown(), s.played) << "the frame shown is the tick recorded there";
    }
    REPLAY_SetSpeed(35);
    EXPECT_EQ(REPLAY_GetSpeed(), 35);
    REPLAY_Seek(0);
    REPLAY_Play();
    EXPECT_EQ(CReplay::GetMode(), 4);
    REPLAY_SetMode(1);
    EXPECT_EQ(CReplay::GetMode(), 1);
}

} // namespace
