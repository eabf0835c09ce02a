/*
 * Exercises the streamer, which divides one caller-supplied block among three stream players and
 * hands them to start requests by priority. The fixture writes a file with a first part and a loop
 * body, and lays out the players once the library runs. Tests then hold only the id that a start
 * returns: they poll it while frames settle the rings, run the service pass and advance the
 * output. Once the stream ends or loses its node, the poll gives 0 and the id no longer resolves
 * to a player.
 */
#include "lib/sound/streamer.h"

#include "lib/platform/files/filesys.h"
#include "lib/sound/chan.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/stream.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using sndwrite::Bytes;

// A sine with a period of 50 samples and a peak of 6000, well inside 16 bits; sample 12, for
// instance, rounds to 5988.
std::vector<std::int16_t> Tone(int n) {
    std::vector<std::int16_t> s;
    for (int k = 0; k < n; ++k)
        s.push_back(std::int16_t(std::lround(6000.0 * std::sin(2.0 * M_PI * k / 50.0))));
    return s;
}

struct StreamerTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(FILESYS_init(16, 0, 64));
        memory.assign(512000, 0);
        // Before the library has started, the same call that succeeds further down must be
        // refused.
        EXPECT_EQ(SND_setstreambuffer(memory.data(), 512000, 3), SND_ERR_NOTSTARTED);
        ASSERT_TRUE(start(1));
        // The output rate is known only after the start, so the parts are cut from it here: rate /
        // 10 samples last 100 ms and rate / 5 last 200 ms.
        rate = int(SND_runconfig().c.rate);
        // A stream file with a short first part at 0 and a loop body after it.
        const Bytes first = sndwrite::PcmStream(rate, {Tone(rate / 10)}, 400);
        const Bytes body = sndwrite::PcmStream(rate, {Tone(rate / 5)}, 400);
        Bytes all = first;
        all.insert(all.end(), body.begin(), body.end());
        // The body follows the first part without a gap, so the size of the first part is the byte
        // offset at which the loop begins.
        loop_at = std::uint32_t(first.size());
        path = dir.put("streams.dat", all);
        capacity = SND_setstreambuffer(memory.data(), 512000, 3);
        ASSERT_GT(capacity, 0);
    }
    // Runs in the reverse order of the set-up: the library goes down while the file system its
    // rings read through is still up.
    void TearDown() override {
        SND_shutdown();
        FILESYS_shutdown();
        SoundLibraryTest::TearDown();
    }
    // Settling the rings first makes pending reads finish before the service pass looks at them,
    // so results don't depend on disk timing. The tick then covers a hundredth of a second of
    // samples.
    void Frame() {
        for (int p = 0; p < 3; ++p)
            STRM_settle(SND_streamring(p));
        SND_periodic();
        tick(std::uint32_t(rate / 100));
    }
    // Kind 1 plays the first part once, kind 2 goes on with the body at loop_at. Both read from
    // offset 0 of the fixture's file.
    int Start(int kind, int priority, std::int32_t* report = nullptr) {
        return STREAMER_start(
            SndStreamCandidate{std::uint8_t(kind), std::uint8_t(priority), 0, loop_at},
            path.c_str(), 0, nullptr, report);
    }
    int Active(int id) {
        SndStreamStatus s{};
        EXPECT_EQ(SND_streamstatus(STREAMER_player(id), &s), 0);
        return s.active;
    }

    // Holds the players' records and rings, so it must keep its address and size until the library
    // has shut down.
    std::vector<std::uint8_t> memory;
    testsupport::TempDir dir;
    std::string path;
    std::uint32_t loop_at = 0;
    int rate = 0;
    int capacity = 0;
};

TEST_F(StreamerTest, ThePlayersAreLaidOutInEqualPartsAndResetFreesThem) {
    // Each part holds a player's records and its ring: the ring takes the rest.
    const std::uint32_t part = ((512000 - 96 * 3) / 3) & ~3u;
    // With these numbers a part is 511712 / 3 = 170570, rounded down to 170568. The ring must be
    // smaller than that, but by less than the size asked for the records.
    EXPECT_LT(std::uint32_t(capacity), part);
    EXPECT_GT(std::uint32_t(capacity), part - SND_streambuffersize(3, 45));
    for (int p = 0; p < 3; ++p)
        EXPECT_NE(SND_streamring(p), nullptr) << p;
    EXPECT_EQ(SND_resetstreamer(), 0);
    EXPECT_EQ(SND_streamring(0), nullptr);
    EXPECT_EQ(Start(1, 10), SND_ERR_NOSLOT) << "no nodes after a reset";
    // Laid out again, the same slots serve.
    EXPECT_EQ(SND_setstreambuffer(memory.data(), 512000, 3), capacity);
    // A hundred bytes cannot hold three players. The refusal also drops the layout that was
    // working a line earlier.
    EXPECT_EQ(SND_setstreambuffer(memory.data(), 100, 3), SND_ERR_BADARG);
    EXPECT_EQ(SND_streamring(0), nullptr) << "a refused layout leaves no streamer";
}

// Three nodes are filled at priority 50, then one is swapped for priority 20, so the later start
// at 60 has exactly one candidate it should take.
TEST_F(StreamerTest, AFourthStartStealsOnlyALowerPriority) {
    const int a = Start(1, 50), b = Start(1, 50), c = Start(1, 50);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(Start(1, 50), SND_ERR_NOSLOT) << "equal priorities steal nothing";
    ASSERT_EQ(STREAMER_stop(b), 0);
    const int low = Start(1, 20);
    ASSERT_GE(low, 0);
    const int d = Start(2, 60);
    ASSERT_GE(d, 0);
    // The low seven bits of an id name the node and the rest changes with each use, which is how a
    // stale id is told from the new owner's.
    EXPECT_EQ(d & 0x7F, low & 0x7F) << "the lower-priority node was taken";
    EXPECT_NE(d, low) << "with a new id";
    EXPECT_EQ(STREAMER_poll(low, nullptr, nullptr), 0) << "the old owner finds its node gone";
    EXPECT_EQ(STREAMER_player(low), SND_ERR_HANDLE);
    EXPECT_GE(STREAMER_player(a), 0);
}

TEST_F(StreamerTest, AOneShotPlaysAndFreesItsNode) {
    std::int32_t report[2] = {};
    const int id = Start(1, 10, report);
    ASSERT_GE(id, 0);
    // The array began as zeros, so the start itself wrote this; INT32_MAX means that no remaining
    // time is known.
    EXPECT_EQ(report[0], INT32_MAX);
    int polls = 0;
    // A hundred frames are one second, ten times the length of the part, so a stream that never
    // ends fails the test and doesn't hang it.
    while (STREAMER_poll(id, nullptr, report) == 1 && polls < 100) {
        Frame();
        ++polls;
    }
    EXPECT_GT(polls, 5) << "it played for a while";
    EXPECT_LT(polls, 100) << "and ended";
    EXPECT_EQ(STREAMER_player(id), SND_ERR_HANDLE);
    // Its node is free again: three more starts fit without stealing.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(Start(1, 10), 0);
}

TEST_F(StreamerTest, ALoopingStreamKeepsItsLoopBodyQueued) {
    std::int32_t report[2] = {};
    const int id = Start(2, 10, report);
    ASSERT_GE(id, 0);
    for (int f = 0; f < 4; ++f)
        Frame();
    EXPECT_EQ(Active(id), 3) << "the first part and two loop bodies";
    bool body = false;
    for (int f = 0; f < 60; ++f) {
        // Frame() is written out here so that the count is checked between the service pass and
        // the tick, before more output can finish a record.
        for (int p = 0; p < 3; ++p)
            STRM_settle(SND_streamring(p));
        SND_periodic();
        ASSERT_EQ(Active(id), 3) << "every free record takes a loop body again, frame " << f;
        tick(std::uint32_t(rate / 100));
        ASSERT_EQ(STREAMER_poll(id, nullptr, report), 1);
        if (report[0] != INT32_MAX) {
            // A loop body plays: elapsed counts the first part (100 ms) and
            // this body (200 ms); remaining is what is left of the body.
            body = true;
            EXPECT_GE(report[1], 98) << f; // milliseconds truncated
            EXPECT_LE(report[1], 300) << f;
            EXPECT_LE(report[0], 200) << f;
            // Halfway through a body, elapsed is 100 + 100 and remaining is 100. The sum stays at
            // 300, less what truncating both values loses.
            EXPECT_NEAR(report[0] + report[1], 300, 2) << f;
        }
    }
    EXPECT_TRUE(body) << "the loop body played";

    // Held and resumed: the same sound, silenced and then back at its level.
    const int player = STREAMER_player(id);
    ASSERT_EQ(STREAMER_hold(id), 0);
    std::int32_t level = -1;
    // The stream's channel is found as the one in state 1 with bank -1. Starting from -1 keeps "no
    // such channel" apart from a level of 0.
    for (int i = 0; i < CHAN_count(); ++i)
        if (CHAN_table()[i].state == 1 && CHAN_table()[i].bank == -1)
            level = CHAN_table()[i].level;
    EXPECT_EQ(level, 0);
    ASSERT_EQ(STREAMER_resume(id), 0);
    for (int i = 0; i < CHAN_count(); ++i)
        if (CHAN_table()[i].state == 1 && CHAN_table()[i].bank == -1)
            level = CHAN_table()[i].level;
    // 0x7FFF / 256 is 127, so the full level is 127 in the upper 16 bits.
    EXPECT_EQ(level, (0x7FFF / 256) << 16);
    EXPECT_EQ(STREAMER_player(id), player);
    ASSERT_EQ(STREAMER_stop(id), 0);
    EXPECT_EQ(Active(Start(1, 10)), 0) << "the stopped player kept nothing";
}

// A looping stream whose file cannot be opened ends once: its target hears
// of it at one poll and the service stops queueing the file again.
TEST_F(StreamerTest, ALoopingStreamWithoutItsFileEndsOnce) {
    const std::string missing = dir.path() + "/no-such-streams.dat";
    const int id =
        STREAMER_start(SndStreamCandidate{2, 10, 0, loop_at}, missing.c_str(), 0, nullptr, nullptr);
    ASSERT_GE(id, 0);
    // Kept now because the id stops resolving once the stream ends, while the checks after that
    // still need the player.
    const int player = STREAMER_player(id);
    ASSERT_GE(player, 0);
    int polls = 0;
    while (STREAMER_poll(id, nullptr, nullptr) == 1 && polls < 50) {
        Frame();
        ++polls;
    }
    EXPECT_GT(polls, 0) << "it was queued";
    EXPECT_LT(polls, 50) << "and ended";
    EXPECT_EQ(STREAMER_player(id), SND_ERR_HANDLE);
    // Twenty more service passes give a looping entry left behind the chance to queue its file
    // again.
    for (int f = 0; f < 20; ++f) {
        for (int p = 0; p < 3; ++p)
            STRM_settle(SND_streamring(p));
        SND_periodic(); // the service pass
        SndStreamStatus st{};
        ASSERT_EQ(SND_streamstatus(player, &st), 0);
        ASSERT_EQ(st.active, 0) << "the missing file was queued again, frame " << f;
        tick(std::uint32_t(rate / 100));
    }
    // Its node is free: three starts fit without stealing.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(Start(1, 10), 0);
}

} // namespace
