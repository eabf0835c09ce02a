/*
 * Checks the sound library's channel layer, from pure conversions of pitch, sine, attenuation and
 * random numbers to the life of a channel: allocation, stealing, fades, envelopes, pitch and
 * volume. Most channel tests start the library through the fixture, take a channel that has no
 * voice, set its fields directly in the channel table and advance it by hand. Time therefore moves
 * only as many ticks as a test asks for. Handles and table indexes are both used: the public calls
 * take the handle, the table and the locked internal calls take the index.
 */
#include "lib/sound/chan.h"

#include "lib/sound/pan.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "lib/sound/sndrand.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// 4096 stands for the unchanged pitch, and each 1200 cents doubles or halves it.
TEST(ChannelPitch, CentsToRatioAnchors) {
    const struct {
        int cents, ratio;
    } cases[] = {{0, 4096}, {1200, 8192}, {-1200, 2048}, {2400, 16384}, {-2400, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(SND_centstoratio(c.cents), c.ratio) << c.cents;
    // A semitone is close to 2^(1/12), within the octave table's steps.
    EXPECT_NEAR(SND_centstoratio(100), 4096 * 1.0594631, 12);
    EXPECT_NEAR(SND_centstoratio(-100), 4096 / 1.0594631, 12);
}

// A full turn is 1024 steps, so 256 is the peak and 128 is 45 degrees: 65535 x 0.7071 = 46340. The
// second half turn mirrors the first with the sign reversed. Attenuation has a floor of -10000 for
// a gain of 0.
TEST(ChannelHelpers, SineQuadrantsAndAttenuation) {
    EXPECT_EQ(SND_sine(0), 0);
    EXPECT_EQ(SND_sine(128), 46340);
    EXPECT_EQ(SND_sine(256), 65535);
    EXPECT_EQ(SND_sine(384), 46340);
    EXPECT_EQ(SND_sine(512 + 128), -46340);
    EXPECT_EQ(SND_sine(768), -65535);
    EXPECT_EQ(SND_attenuation(0.0f), -10000);
    EXPECT_EQ(SND_attenuation(1.0f), 0);
    EXPECT_EQ(SND_attenuation(0.5f), -601); // index 64 (63.5 rounds up)
}

TEST(LibraryRandom, SeedsAndSteps) {
    // Seed 0 by hand: the carries of w4 + w5 and of w1 reach w0.
    SND_seedrand(0);
    EXPECT_EQ(SND_rand(), 0x559A51EDu);
    // Two generators with states of their own and the same seed must run in step, which shows that
    // a step depends on nothing but its state.
    SndRandState a, b;
    SNDRAND_seed(&a, 77);
    SNDRAND_seed(&b, 77);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(SNDRAND_next(&a), SNDRAND_next(&b));
    // The range includes its lower end and excludes its upper end. A range of 0 gives 0.
    SND_seedrand(5);
    for (int i = 0; i < 2000; ++i) {
        const int r = SND_randomoffset(1000);
        ASSERT_GE(r, -1000);
        ASSERT_LT(r, 1000);
    }
    EXPECT_EQ(SND_randomoffset(0), 0);
    for (int i = 0; i < 100; ++i) {
        const int r = SND_randomoffset(1 << 20); // clamped to 65536
        ASSERT_GE(r, -65536);
        ASSERT_LT(r, 65536);
    }
}

struct ChanTest : SoundLibraryTest {
    // Takes the library lock once for the whole batch, so the n ticks run without another lock
    // holder in between.
    void tickChannels(int n) {
        SND_lock();
        for (int i = 0; i < n; ++i)
            SND_channeltick();
        SND_unlock();
    }
    // A channel playing without a voice (the update runs, nothing is heard).
    int bare(std::int32_t* handle, int priority = 50, int first = 0, int end = 32) {
        // The return value is the channel index or a negative code, and the handle goes to the
        // caller's variable. The range from first up to but not including end limits which
        // channels may be taken, so 0 and 1 force channel 0.
        SND_lock();
        const int c = CHAN_alloc(1, priority, handle, first, end);
        SND_unlock();
        return c;
    }
};

TEST_F(ChanTest, TheLibrarySeedsItsGeneratorAtStart) {
    // Seeding with 99 first proves that the start seeds again: the first number drawn is the one
    // that follows seed 0.
    SND_seedrand(99);
    ASSERT_TRUE(start());
    EXPECT_EQ(SND_rand(), 0x559A51EDu) << "the configuration's seed 0";
}

TEST_F(ChanTest, PanLawAnchors) {
    ASSERT_TRUE(start(1)); // two speakers: plane 0 right, plane 1 left
    float g[6];
    // At the centre both sides get 181/255, about 0.71, so their squares add up to about 1 and the
    // loudness stays even across the pan. At 127 the left side is only required to be below 0.02,
    // not exactly 0.
    PAN_gains(PAN_angle(64), g);
    EXPECT_EQ(g[0], 181.0f / 255.0f);
    EXPECT_EQ(g[1], 181.0f / 255.0f);
    PAN_gains(PAN_angle(0), g);
    EXPECT_EQ(g[1], 1.0f);
    EXPECT_EQ(g[0], 0.0f);
    PAN_gains(PAN_angle(127), g);
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_LT(g[1], 0.02f);
}

TEST_F(ChanTest, OneSpeakerTakesHalfGainEverywhere) {
    ASSERT_TRUE(start(0));
    float g[6];
    // The pan position makes no difference with one speaker: 127/255 goes to plane 0 and nothing
    // to plane 1.
    for (int pan : {0, 64, 127}) {
        PAN_gains(PAN_angle(pan), g);
        EXPECT_EQ(g[0], 127.0f / 255.0f);
        EXPECT_EQ(g[1], 0.0f);
    }
}

// Both allocations are confined to channel 0, so the second steals it from the first. The low byte
// of a handle is the channel index and the rest differs with each use, which is how the old handle
// is recognised as stale. A stale handle counts as free, and stopping it must not stop the sound
// that now owns the channel.
TEST_F(ChanTest, ReusedChannelsGetNewHandles) {
    ASSERT_TRUE(start());
    std::int32_t h1 = -1, h2 = -1;
    EXPECT_EQ(bare(&h1, 50, 0, 1), 0);
    EXPECT_EQ(bare(&h2, 50, 0, 1), 0);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(h1 & 0xFF, 0);
    EXPECT_EQ(CHAN_validate(h1), SND_ERR_HANDLE);
    EXPECT_EQ(CHAN_validate(h2), 0);
    EXPECT_EQ(CHAN_isfree(h1), 1);
    EXPECT_EQ(CHAN_isfree(h2), 0);
    EXPECT_EQ(CHAN_validate(-5), SND_ERR_HANDLE);
    EXPECT_EQ(CHAN_validate(200), SND_ERR_HANDLE) << "an index past the table";
    EXPECT_EQ(SND_stopsound(h1), SND_ERR_HANDLE);
    EXPECT_EQ(SND_stopsound(h2), 0);
    EXPECT_EQ(CHAN_isfree(h2), 1);
}

// All 32 channels are filled at one priority before another is asked for. An equal or higher
// request takes the oldest channel and a lower one is refused. Channels at 101 are not stolen even
// by a request of 200.
TEST_F(ChanTest, StealingByPriorityAndAge) {
    const struct {
        int busy, asked, result; // result: the stolen index, or a code
    } cases[] = {{50, 50, 0},
                 {50, 49, SND_ERR_NOSLOT},
                 {40, 50, 0},
                 {101, 200, SND_ERR_NOSLOT},
                 {60, 50, SND_ERR_NOSLOT}};
    for (const auto& c : cases) {
        ASSERT_TRUE(start());
        std::vector<std::int32_t> handles(32);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(bare(&handles[std::size_t(i)], c.busy), i);
            // The tick between allocations gives the channels different ages. Without it there
            // would be no oldest one to expect at index 0.
            tickChannels(1); // each one younger than the last
        }
        std::int32_t h = -1;
        EXPECT_EQ(bare(&h, c.asked), c.result) << c.busy << " " << c.asked;
        // The first handle must have become invalid exactly when a steal was expected. Channel 1
        // keeps its owner either way.
        EXPECT_EQ(CHAN_validate(handles[0]) < 0, c.result == 0) << "the oldest was stolen";
        EXPECT_EQ(CHAN_validate(handles[1]), 1);
        SND_shutdown();
    }
}

// Levels are 16.16 fixed point. A duration of 0 or less reaches the target on the first tick, and
// a fade to 0 leaves the channel alive, while a target below 0 stops it. In the last row the step
// is (27 << 16) / 10 = 176947, truncated before it is multiplied by the 5 ticks, so the expected
// level uses the same order.
TEST_F(ChanTest, FadesEndAtTheirTargetAndBelowZeroStop) {
    const struct {
        int ticks, volume, run;
        std::int32_t level; // expected level, or INT_MIN when stopped
    } cases[] = {{4, 0, 4, 0},         {4, 0, 40, 0},
                 {0, 50, 1, 50 << 16}, {-3, 70, 1, 70 << 16},
                 {2, -1, 2, INT_MIN},  {10, 127, 5, (100 << 16) + 5 * ((27 << 16) / 10)}};
    ASSERT_TRUE(start());
    for (const auto& c : cases) {
        std::int32_t h = -1;
        const int ch = bare(&h);
        ASSERT_GE(ch, 0);
        CHAN_table()[ch].level = 100 << 16;
        ASSERT_EQ(SND_fadesound(h, c.ticks, c.volume), 0);
        tickChannels(c.run);
        if (c.level == INT_MIN) {
            EXPECT_EQ(CHAN_validate(h), SND_ERR_HANDLE) << c.ticks << " " << c.volume;
        } else {
            ASSERT_EQ(CHAN_validate(h), ch) << c.ticks << " " << c.volume;
            EXPECT_EQ(CHAN_table()[ch].level, c.level) << c.ticks << " " << c.volume;
            SND_stopsound(h);
        }
    }
    // The low byte of 0x12345 is 69, beyond the 32 channels.
    EXPECT_EQ(SND_fadesound(0x12345, 1, 0), SND_ERR_HANDLE);
}

TEST_F(ChanTest, EnvelopesStepAndHold) {
    ASSERT_TRUE(start());
    // Two segments: 2 ticks down to 60, then held at 0 (a negative duration).
    auto* pairs = static_cast<std::uint8_t*>(SNDHEAP_alloc(16));
    // Big-endian pairs of duration and target: 2 and 60, then -1 and 0.
    const std::uint8_t bytes[16] = {0, 0, 0, 2, 0, 0, 0, 60, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::copy(bytes, bytes + 16, pairs);
    std::int32_t h = -1;
    const int ch = bare(&h);
    SndChannel& c = CHAN_table()[ch];
    // The channel was allocated bare, so the test sets up the first segment itself. The step is
    // the distance to 60 divided by the 2 ticks of the segment.
    c.envelope = SNDHEAP_ref(pairs);
    c.env_count = 2;
    c.env_length = 2;
    c.env_step = ((60 << 16) - c.env_value) / 2;
    tickChannels(2);
    EXPECT_EQ(c.env_value, 60 << 16);
    tickChannels(500);
    ASSERT_EQ(CHAN_validate(h), ch) << "the held segment lasts until stopped";
    // The level stays at 60 during the hold and does not move to the held pair's own target of 0.
    EXPECT_EQ(c.env_value, 60 << 16);
    // With the other two factors at 127, the gain comes down to 60/127.
    EXPECT_FLOAT_EQ(c.computed, 127.0f * 60.0f * 127.0f / (127.0f * 127.0f * 127.0f));
    // One segment of 3 ticks: past the last segment the sound stops.
    c.env_count = 1;
    c.env_segment = 0;
    c.env_length = 3;
    c.env_step = -(1 << 16);
    tickChannels(2);
    EXPECT_EQ(CHAN_validate(h), ch);
    tickChannels(1);
    EXPECT_EQ(CHAN_validate(h), SND_ERR_HANDLE);
}

int gPitchSeen = 0;
// Takes the place of the voice's set-pitch operation and records the ratio it is handed.
int capturePitch(SndRef, std::int32_t ratio, std::int32_t) {
    gPitchSeen = ratio;
    return 0;
}

// The ratio sent is the cents ratio times the factor over 4096, so 1200 cents with 2048 gives 8192
// x 2048 / 4096 = 4096. 1500 cents is about 9742, which a streamed channel caps at 8192.
TEST_F(ChanTest, PitchReachesTheVoiceAndStreamsStopAtTwo) {
    ASSERT_TRUE(start());
    const struct {
        std::uint16_t flags;
        int cents, factor, seen;
    } cases[] = {{SNDCH_SOFTWARE, 0, 4096, 4096},
                 {SNDCH_SOFTWARE, 1200, 2048, 4096},
                 {SNDCH_SOFTWARE, 1500, 4096, SND_centstoratio(1500)},
                 {SNDCH_SOFTWARE | SNDCH_STREAMED, 1500, 4096, 8192},
                 {SNDCH_SOFTWARE | SNDCH_STREAMED, 0, 6144, 6144}};
    for (const auto& c : cases) {
        std::int32_t h = -1;
        const int ch = bare(&h);
        SndChannel& r = CHAN_table()[ch];
        r.flags = c.flags;
        r.base_pitch = std::int16_t(c.cents);
        SND_voiceslot(ch)->ops[SNDOP_SETPITCH] = SndVoiceOp{capturePitch, SNDREF_NULL};
        // -1 is not a ratio in the table, so it shows whether the operation was called at all.
        gPitchSeen = -1;
        EXPECT_EQ(SND_setsoundpitch(h, c.factor), 0);
        if (c.factor == 4096) { // unchanged factor: nothing is sent
            EXPECT_EQ(gPitchSeen, -1);
            SND_lock();
            // Computes the channel's ratio first. The next call then hands that ratio to the
            // voice, so the order matters.
            SND_channelpitch(ch);
            SND_applypitch(ch);
            SND_unlock();
        }
        EXPECT_EQ(gPitchSeen, c.seen) << c.cents << " " << c.factor;
        SND_stopsound(h);
    }
}

TEST_F(ChanTest, MasterVolumeZeroSilencesEveryChannel) {
    ASSERT_TRUE(start());
    std::int32_t h = -1;
    const int ch = bare(&h);
    SND_lock();
    SND_channelvolume(ch);
    SND_unlock();
    EXPECT_FLOAT_EQ(CHAN_table()[ch].computed, 1.0f);
    // The new master volume has to reach the channel's computed gain at once, with no tick in
    // between.
    EXPECT_EQ(SND_setmastervolume(0), 0);
    EXPECT_EQ(CHAN_table()[ch].computed, 0.0f);
    EXPECT_EQ(SND_attenuation(CHAN_table()[ch].computed), -10000);
    SND_setmastervolume(127);
}

TEST_F(ChanTest, HardwareVoicesThatCannotStart) {
    ASSERT_TRUE(start());
    // Rows two and three differ only in the region: without one a held sound fails for that
    // reason, and with one it gets as far as finding no voice. A streamed sound with two channels
    // is refused for its kind, as is a channel with neither flag set.
    const struct {
        std::uint16_t flags;
        int channels;
        SndRef region;
        int result;
    } cases[] = {{SNDCH_HARDWARE | SNDCH_STREAMED, 2, SNDREF_NULL, SND_ERR_KIND},
                 {SNDCH_HARDWARE | SNDCH_HELD, 1, SNDREF_NULL, SND_ERR_REGION},
                 {SNDCH_HARDWARE | SNDCH_HELD, 1, 0x1000, SND_ERR_NOSLOT},
                 {SNDCH_HARDWARE | SNDCH_STREAMED, 1, SNDREF_NULL, SND_ERR_NOSLOT},
                 {0, 1, SNDREF_NULL, SND_ERR_KIND}};
    for (const auto& c : cases) {
        std::int32_t h = -1;
        const int ch = bare(&h);
        CHAN_table()[ch].flags = c.flags;
        CHAN_table()[ch].channels = std::uint8_t(c.channels);
        SndVoiceSource src{};
        src.region = c.region;
        SND_lock();
        EXPECT_EQ(SND_startvoice(ch, src), c.result) << c.flags;
        SND_unlock();
        // The failed start leaves the bare channel allocated, so it is given back here.
        SND_stopsound(h);
    }
}

// The library is not started here, so each call has to report that state and not a handle error.
TEST_F(ChanTest, OperationsBeforeStartAreRefused) {
    EXPECT_EQ(SND_stopsound(0), SND_ERR_NOTSTARTED);
    EXPECT_EQ(SND_fadesound(0, 1, 1), SND_ERR_NOTSTARTED);
    EXPECT_EQ(SND_setsoundpitch(0, 4096), SND_ERR_NOTSTARTED);
    EXPECT_EQ(CHAN_setlevel(0, 1), SND_ERR_NOTSTARTED);
    EXPECT_EQ(CHAN_isfree(0), SND_ERR_NOTSTARTED);
}

} // namespace
