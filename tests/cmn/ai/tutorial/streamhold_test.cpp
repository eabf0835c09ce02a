// The stream hold against a scripted speech stream.
#include "cmn/ai/tutorial/streamhold.h"

#include <gtest/gtest.h>

namespace {

struct ScriptedSpeech final : CStreamHoldSpeech {
    int startsOnFrame = -1; // the frame of Update on which the stream plays, -1 never
    bool done = false;
    bool idle = false;
    int frame = 0, stops = 0, flushes = 0, pushes = 0;
    bool IsStreamDone() override { return done; }
    void StopStream() override { ++stops; }
    void FlushSpeech() override { ++flushes; }
    bool IsStreamPlaying() override { return startsOnFrame >= 0 && frame >= startsOnFrame; }
    bool IsSpeechStarted() override { return false; }
    void StartNextSpeech() override { ++pushes; }
    bool IsSpeechStreamIdle() override { return idle; }
};

class StreamHold : public ::testing::Test {
protected:
    void SetUp() override {
        STREAMHOLD_Destroy();
        ASSERT_TRUE(STREAMHOLD_Create());
        STREAMHOLD_SetSpeech(&speech);
    }
    void TearDown() override {
        STREAMHOLD_SetSpeech(nullptr);
        STREAMHOLD_Destroy();
    }
    bool Frame() {
        ++speech.frame;
        return CStreamHold::Update();
    }
    CStreamHold& Hold() { return *STREAMHOLD_Get(); }
    ScriptedSpeech speech;
};

TEST_F(StreamHold, CreateTwiceKeepsTheHold) {
    CStreamHold::Request(1);
    EXPECT_FALSE(STREAMHOLD_Create());
    EXPECT_EQ(Hold().state, 1);
    EXPECT_TRUE(STREAMHOLD_Destroy());
    EXPECT_FALSE(STREAMHOLD_Destroy());
    EXPECT_FALSE(CStreamHold::Update()); // no hold, nothing held
    EXPECT_TRUE(CStreamHold::Poll());
    CStreamHold::Tick();
}

TEST_F(StreamHold, ARequestLetsItsLineThroughOnceAndFlushes) {
    CStreamHold::Request(1); // a stream still running is stopped first
    EXPECT_TRUE(CStreamHold::Poll());
    EXPECT_EQ(speech.stops, 1);
    EXPECT_EQ(speech.flushes, 1);
    EXPECT_FALSE(CStreamHold::Poll()); // anything else is refused while it holds
    EXPECT_EQ(speech.flushes, 1);
    EXPECT_EQ(Hold().state, 1) << "the commentary writes none of the match's words";
    // Without stop-first, or with the stream done, nothing is stopped.
    CStreamHold::Request(0);
    EXPECT_TRUE(CStreamHold::Poll());
    speech.done = true;
    CStreamHold::Request(1);
    EXPECT_TRUE(CStreamHold::Poll());
    EXPECT_EQ(speech.stops, 1);
}

// The match's words move on its ticks alone, however the stream goes: the
// line counts as heard after its time, whether it played, never started or
// was cut off by the commentary.
TEST_F(StreamHold, TheLineIsHeardAfterItsTimeWhateverTheStream) {
    for (const int stream : {0, 1, 2}) { // plays from frame 2, never starts, cut off
        SCOPED_TRACE(stream);
        speech = ScriptedSpeech();
        speech.startsOnFrame = stream == 1 ? -1 : 2;
        CStreamHold::Request(0);
        ASSERT_TRUE(CStreamHold::Poll());
        int frames = 0;
        for (int tick = 0; tick <= STREAMHOLD_LINETICKS; ++tick) {
            if (stream == 2 && tick == 10)
                CStreamHold::Release();
            frames += Frame() ? 1 : 0;
            EXPECT_TRUE(CStreamHold::IsBusy());
            CStreamHold::Tick();
        }
        EXPECT_EQ(Hold().state, 6);
        EXPECT_FALSE(CStreamHold::IsBusy());
        EXPECT_EQ(frames, stream == 2 ? 10 : STREAMHOLD_LINETICKS + 1)
            << "the commentary is held back until the hold ends or it cuts the line";
        EXPECT_EQ(speech.pushes, stream == 0   ? 1
                                 : stream == 1 ? 4
                                               : 1)
            << "the line is pushed along a few frames until it plays";
        EXPECT_EQ(speech.stops, stream == 2 ? 1 : 0);
        EXPECT_TRUE(CStreamHold::Poll()); // heard: speech may queue again
        Hold().state = 0;
    }
}

TEST_F(StreamHold, ReleaseCutsOnlyAHeldLine) {
    for (int state : {0, 6}) {
        Hold().state = state;
        CStreamHold::Release();
        EXPECT_EQ(Hold().state, state);
    }
    EXPECT_EQ(speech.stops, 0);
    CStreamHold::Request(0);
    CStreamHold::Poll();
    CStreamHold::Release();
    EXPECT_EQ(speech.stops, 1);
    EXPECT_EQ(Hold().state, 1);
    EXPECT_FALSE(CStreamHold::IsHolding()) << "the commentary speaks again";
    EXPECT_TRUE(CStreamHold::Poll());
    EXPECT_TRUE(CStreamHold::IsBusy()) << "the lesson still waits";
}

} // namespace
