#include "cmn/render_zqgl/modelman.h"
#include "cmn/replay/gamecam/camera.h"
#include "cmn/replay/gamecam/transplay.h"
#include "cmn/replay/transition.h"
#include "lib/platform/threads/msgchannel.h"
#include "lib/platform/threads/timesource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::int32_t> gCues; // channel 10's first arguments

void RecordCue(std::int32_t id, void*, std::int32_t first, std::int32_t) {
    if (id == -1)
        gCues.push_back(first);
}

// The camera set-up with no render device and no "ugi/trans.viv": every
// transition runs its frames as a fade without a picture, as a headless
// match runs them.
class Transitions : public ::testing::Test {
protected:
    void SetUp() override {
        EVInit();
        EVSetChannelCount(EV_CHANNELS);
        EVEnable();
        EVAddChannelHandler(10, RecordCue);
        gCues.clear();
        CM_Reset();
        clock.SetRate(10000, 1);
        clock.SetTime(0);
        CM_Setup(&clock);
    }
    void TearDown() override {
        CM_Reset();
        EVShutdown();
    }
    // Frames (the camera's second step) until the transition ends; -1 when
    // it outlasts `limit`.
    int FramesRun(int limit = 200) {
        for (int frame = 0; frame < limit; ++frame) {
            if (!TRANS_IsRunning())
                return frame;
            clock.AddTime(10000 / 30);
            CM_SecondStep();
        }
        return -1;
    }
    CTimeSource clock;
};

// Channel 14's numbers from 16 to 27: the fades show their level on the
// first frame and lower it by 24 (22: by 4) each frame after, ending at 15
// or below; a model that is not there leaves its transition a fade; 1 only
// takes the snapshot; numbers outside 0..27 are ignored.
TEST_F(Transitions, NumbersFromChannel14RunTheirFrames) {
    const struct {
        std::int32_t number;
        int frames; // -1: never running
    } cases[] = {
        {16, 10}, {17, 10}, {18, 10}, {19, 10}, {20, 10}, {21, 10}, {22, 60}, {23, 10},  {24, 10},
        {25, 10}, {26, 10}, {27, 10}, {1, -1},  {0, -1},  {28, -1}, {-1, -1}, {255, -1},
    };
    for (const auto& c : cases) {
        const std::int32_t started = TRANS_State().started;
        EVSend(-1, nullptr, 14, c.number, 0);
        if (c.frames < 0) {
            EXPECT_FALSE(TRANS_IsRunning()) << c.number;
            continue;
        }
        EXPECT_EQ(TRANS_State().started, started + 1) << c.number;
        EXPECT_TRUE(TRANS_IsRunning()) << c.number;
        EXPECT_EQ(TRANS_State().fade, 255) << c.number;
        EXPECT_EQ(FramesRun(), c.frames + 1) << c.number; // the frame that ends it too
        EXPECT_EQ(TRANS_State().current, 0) << c.number;
        EXPECT_EQ(TRANS_State().loaded, 0) << c.number << ": no archive, no model";
    }
    // 1 and 27 take a snapshot at once; the others only when the last one
    // is a second old: the capture clock counts thirtieths of a second.
    clock.AddTime(10000);
    EVSend(-1, nullptr, 14, 1, 0);
    const std::int32_t at = TRANS_State().captureTime;
    EXPECT_EQ(at, CM_CameraClock() / (10000 / 30));
    clock.AddTime(5000);
    EVSend(-1, nullptr, 14, 21, 0);
    EXPECT_EQ(TRANS_State().captureTime, at) << "half a second after: the snapshot stands";
    TRANS_End();
    EXPECT_FALSE(TRANS_IsRunning());
    clock.AddTime(5000);
    EVSend(-1, nullptr, 14, 21, 0);
    EXPECT_EQ(TRANS_State().captureTime, at + 30);
}

// Starting 15, 16, 17, 20 and 27 posts sound cue 0, 23 cue 1, the rest none;
// the posts reach channel 10 when the frame flushes the channels.
TEST_F(Transitions, SoundCuesArePostedOnChannel10) {
    for (std::int32_t n = 2; n <= 27; ++n) {
        EVSend(-1, nullptr, 14, n, 0);
        TRANS_End();
        EVFlush();
    }
    EXPECT_EQ(gCues, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 0}));
}

// A camera that turns to a shot or a plain view ends the transition; the
// preload hint is kept for the frames while none plays.
TEST_F(Transitions, AShotEndsTheTransition) {
    TRANS_SetPreloadHint(12);
    EVSend(-1, nullptr, 14, 22, 0);
    CM_SecondStep();
    CM_SecondStep();
    EXPECT_TRUE(TRANS_IsRunning());
    CM_SetKind(kCamPlain, 0);
    EXPECT_FALSE(TRANS_IsRunning());
    CM_SecondStep();
    EXPECT_EQ(TRANS_PreloadHint(), 12);
}

// The model manager's play modes: bit 28 plays once (1) instead of 2, bit 30
// adds 16, bit 31 adds 8.
TEST(ModelManager, PlayModes) {
    const struct {
        std::uint32_t flags, mode;
    } cases[] = {
        {0, 2},
        {1u << 28, 1},
        {1u << 30, 18},
        {1u << 31, 10},
        {(1u << 28) | (1u << 30) | (1u << 31), 25},
        {(1u << 29), 2}, // the time and rate flag does not change the mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(MODELMAN_PlayMode(c.flags), c.mode) << std::hex << c.flags;
}

} // namespace
