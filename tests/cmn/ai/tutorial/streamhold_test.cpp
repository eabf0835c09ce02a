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
}

TEST_F(StreamHold, ARequestLetsItsItemThroughOnceAndFlushes) {
    CStreamHold::Request(1); // a stream still running is stopped first
    EXPECT_TRUE(CStreamHold::Poll());
    EXPECT_EQ(speech.stops, 1);
    EXPECT_EQ(speech.flushes, 1);
    EXPECT_EQ(Hold().state, 2);
    EXPECT_FALSE(CStreamHold::Poll()); // anything else is refused until it plays
    EXPECT_EQ(speech.flushes, 1);
    // Without stop-first, or with the stream done, nothing is stopped.
    CStreamHold::Request(0);
    EXPECT_TRUE(CStreamHold::Poll());
    speech.done = true;
    CStreamHold::Request(1);
    EXPECT_TRUE(CStreamHold::Poll());
    EXPECT_EQ(speech.stops, 1);
}

TEST_F(StreamHold, TheStreamStartingInTimePlaysToTheEnd) {
    speech.startsOnFrame = 3;
    CStreamHold::Request(0);
    CStreamHold::Poll();
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(Frame());
    EXPECT_EQ(speech.pushes, 2);
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Hold().state, 3);
    EXPECT_FALSE(CStreamHold::Poll());
    EXPECT_TRUE(Frame()); // still playing
    EXPECT_EQ(Hold().state, 3);
    speech.idle = true;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Hold().state, 6);
    EXPECT_TRUE(CStreamHold::Poll()); // finished: speech may queue again
}

TEST_F(StreamHold, NoStreamForFiveFramesGivesUp) {
    CStreamHold::Request(0);
    CStreamHold::Poll();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Frame());
        EXPECT_EQ(Hold().state, 2);
        EXPECT_EQ(Hold().tries, i + 1);
    }
    EXPECT_TRUE(Frame());
    EXPECT_EQ(Hold().state, 4);
    EXPECT_EQ(Hold().tries, 0);
    EXPECT_EQ(speech.pushes, 4);
}

TEST_F(StreamHold, ReleaseCutsOnlyAPendingOrPlayingItem) {
    for (int state : {0, 1, 4, 5, 6}) {
        Hold().state = state;
        CStreamHold::Release();
        EXPECT_EQ(Hold().state, state);
    }
    EXPECT_EQ(speech.stops, 0);
    for (int state : {2, 3}) {
        Hold().state = state;
        CStreamHold::Release();
        EXPECT_EQ(Hold().state, 5) << state;
    }
    EXPECT_EQ(speech.stops, 2);
}

} // namespace
