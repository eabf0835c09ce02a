/*
 * Exercises the software mixer at two levels. The first tests call the sample conversion and
 * accumulate kernels directly and compare exact values or bytes. The others start the library,
 * attach synthetic sources to voices with play, change gains or ratios under the library lock, and
 * pull interleaved 16-bit output through render. Gain ramps, voice endings, speaker order and
 * custom chain nodes are judged from that output and from the voice and channel tables.
 */
#include "lib/sound/mix.h"

#include "lib/sound/chan.h"
#include "lib/sound/mixkernel.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndheap.h"
#include "lib/sound/sndout.h"
#include "support/recording_sound_device.h"
#include "support/sound_fixture.h"
#include "support/sound_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Ties go to the even neighbour, so 1.5 and 2.5 both give 2 and 32766.5 gives 32766. Values
// outside the 16-bit range stick at its ends instead of wrapping, and NaN becomes 0. The input
// 0.49999997 catches a conversion that adds 0.5 and truncates, because that float sum rounds up to
// 1.
TEST(MixOutputStage, RoundsHalfToEvenAndSaturates) {
    const struct {
        float in;
        std::int16_t out;
    } cases[] = {{40000.0f, 32767},   {-40000.0f, -32768}, {0.5f, 0},      {1.5f, 2},
                 {2.5f, 2},           {-0.5f, 0},          {-1.5f, -2},    {32766.5f, 32766},
                 {-32767.5f, -32768}, {32767.0f, 32767},   {1e30f, 32767}, {-1e30f, -32768},
                 {0.49999997f, 0},    {-2.7f, -3},         {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MIXK_tosample(c.in), c.out) << c.in;
}

// Equality is on bytes, not within a tolerance, so the two kernels must round every product and
// sum the same way.
TEST(MixKernels, SseAndPlainAccumulateAgreeBitForBit) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-40000.0f, 40000.0f);
    // Four spare floats leave room for the largest offset: 3 + 256 = 259 of 260. The alignment
    // makes offset 0 an aligned start and offsets 1 and 3 misaligned ones.
    alignas(64) float src[256 + 4], a[256 + 4], b[256 + 4];
    for (float& x : src)
        x = dist(gen);
    // Aligned multiples of 16, odd counts and misaligned starts take different paths.
    for (int offset : {0, 1, 3}) {
        for (int n : {0, 1, 15, 16, 17, 48, 255, 256}) {
            // The kernels add to what the destination holds, so both buffers start from the same
            // random values. Comparing the whole arrays also catches a write before the offset or
            // past n.
            for (int i = 0; i < 260; ++i)
                a[i] = b[i] = dist(gen);
            // Dividing by the range's limit gives gains from -1 to 1, so negative gains are
            // covered too.
            const float gain = dist(gen) / 40000.0f;
            MIXK_accumulate_plain(a + offset, src + offset, gain, n);
            MIXK_accumulate_sse(b + offset, src + offset, gain, n);
            EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << offset << " " << n;
        }
    }
    for (int n : {16, 32, 240, 256}) {
        for (int i = 0; i < 260; ++i)
            a[i] = b[i] = dist(gen);
        MIXK_accumulate_plain(a, src, 0.3f, n);
        MIXK_accumulate_sse(b, src, 0.3f, n);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << n;
    }
}

struct MixTest : SoundLibraryTest {
    // Renders frames of the running library's output straight from the mixer.
    std::vector<std::int16_t> render(int frames) {
        // Frame k of slot j lies at k * channels + j; the one-speaker tests can therefore index by
        // frame alone.
        std::vector<std::int16_t> out(std::size_t(frames) * MIX_state().channels);
        SND_lock();
        MIX_render(out.data(), frames);
        SND_unlock();
        return out;
    }
};

// The ramp divides the change by 17, so neither end gain is repeated inside it. From 1 to 0, frame
// 0 is 1700 * 16 / 17 = 1600, frame 15 is 1700 / 17 = 100, and frame 16 is the first at the
// target.
TEST_F(MixTest, AChangedGainRampsOver16Frames) {
    ASSERT_TRUE(start(0)); // one speaker: no interleave
    ASSERT_EQ(MIX_state().interleave, 0);
    TestSoundSource* src = test_source_constant(1700.0f, -1);
    play(0, &src->head, {1.0f});
    std::vector<std::int16_t> out = render(32);
    // A new voice has its full gain from frame 0; only later changes ramp.
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ(out[k], 1700);
    SND_lock();
    MIX_setgain(0, 0, 0.0f);
    SND_unlock();
    out = render(64);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[k], MIXK_tosample(1700.0f * (1.0f + (0.0f - 1.0f) * float(k + 1) / 17.0f)))
            << k;
    for (int k = 16; k < 64; ++k)
        ASSERT_EQ(out[k], 0) << k;
    // A gain that changes every block spends 16 frames of each block in its ramp.
    for (int block = 0; block < 3; ++block) {
        // The fade above left the gain at 0, so blocks 0 and 2 rise to 1 and block 1 falls back to
        // 0. A rising block starts at 100, reaches 1600 at frame 15 and holds 1700 from frame 16.
        const float from = block % 2 ? 1.0f : 0.0f, to = block % 2 ? 0.0f : 1.0f;
        SND_lock();
        MIX_setgain(0, 0, to);
        SND_unlock();
        out = render(256);
        EXPECT_EQ(out[0], MIXK_tosample(1700.0f * (from + (to - from) / 17.0f)));
        EXPECT_EQ(out[15], MIXK_tosample(1700.0f * (from + (to - from) * 16.0f / 17.0f)));
        EXPECT_EQ(out[16], MIXK_tosample(1700.0f * to));
        EXPECT_EQ(out[255], MIXK_tosample(1700.0f * to));
    }
}

TEST_F(MixTest, AStoppedVoiceFadesItsLastSampleOver16Frames) {
    ASSERT_TRUE(start(0));
    TestSoundSource* src = test_source_ramp(1000.0f, 100.0f, 0, -1);
    play(0, &src->head, {0.5f});
    render(40);
    // Forty frames were rendered, so the last source value is 1000 + 100 * 39 = 4900, or 2450 at
    // half gain.
    const float last = 0.5f * (1000.0f + 100.0f * 39.0f);
    SND_lock();
    MIX_stopvoice(0);
    SND_unlock();
    // The fade scales the held value 2450 and does not read on through the rising source: frame 0
    // is about 2306, frame 15 about 144, then silence.
    const std::vector<std::int16_t> out = render(32);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[k], MIXK_tosample(last * float(16 - k) / 17.0f)) << k;
    for (int k = 16; k < 32; ++k)
        EXPECT_EQ(out[k], 0);
    EXPECT_EQ(MIX_voice(0)->state, 0);
}

TEST_F(MixTest, ASourceThatEndsStopsItsVoiceAndReportsIt) {
    ASSERT_TRUE(start(0));
    SndChannel& channel = CHAN_table()[3];
    // The channel is filled in by hand so that the mixer has an owner to report to: sub[0] names
    // voice 3, and the handle carries index 3 in its low bits.
    channel.state = 1;
    channel.handle = 3 | 0x500;
    channel.channels = 1;
    channel.sub[0] = 3;
    TestSoundSource* src = test_source_constant(300.0f, 100);
    play(3, &src->head, {1.0f});
    // The source holds 100 samples, so it runs dry inside this one call, and the voice and its
    // channel must both be ended by the time it returns.
    const std::vector<std::int16_t> out = render(512);
    EXPECT_EQ(out[99], 300);
    EXPECT_EQ(out[100], 0) << "the rest of the pull is silence";
    EXPECT_EQ(MIX_voice(3)->state, 0);
    EXPECT_EQ(CHAN_table()[3].state, 0) << "the channel layer heard of it";
    EXPECT_LT(CHAN_validate(3 | 0x500), 0);
}

TEST_F(MixTest, PlanesAreInterleavedInTheLayoutsSpeakerOrder) {
    const struct {
        int mode;
        int channels;
        // order[j] is the speaker plane written to slot j. With two speakers it is {1, 0}: slot 0
        // carries 2000 from voice 1 and slot 1 carries 1000 from voice 0.
        std::vector<int> order;
    } cases[] = {{0, 1, {0}}, {1, 2, {1, 0}}, {2, 4, {3, 0, 2, 1}}, {3, 6, {4, 1, 0, 5, 3, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        // From the second case on, the library is still running in the previous layout and must be
        // stopped before it can start in another.
        SND_shutdown();
        ASSERT_TRUE(start(c.mode));
        ASSERT_EQ(MIX_state().channels, c.channels);
        // Voice s plays 1000 x (s + 1) on speaker s only.
        for (int s = 0; s < c.channels; ++s) {
            std::vector<float> gains(std::size_t(c.channels), 0.0f);
            gains[std::size_t(s)] = 1.0f;
            play(s, &test_source_constant(1000.0f * float(s + 1), -1)->head, gains);
        }
        // Frames 255 and 256 check both sides of a 256-frame boundary, and 299 the end of the
        // shorter remainder.
        const std::vector<std::int16_t> out = render(300);
        for (int k : {0, 255, 256, 299})
            for (int j = 0; j < c.channels; ++j)
                ASSERT_EQ(out[std::size_t(k * c.channels + j)], 1000 * (c.order[j] + 1))
                    << "frame " << k << " slot " << j;
    }
}

TEST_F(MixTest, TheOutputLowPassSmoothsAndGoesAway) {
    ASSERT_TRUE(start(0));
    play(0, &test_source_constant(10000.0f, -1)->head, {1.0f});
    SND_lock();
    // The filter starts from rest, so a constant 10000 begins below 2000 and climbs. A setting of
    // 1.0 takes effect at once, with no tail from the filtered signal.
    MIX_setoutputlowpass(0.25f);
    SND_unlock();
    std::vector<std::int16_t> out = render(64);
    EXPECT_LT(out[0], 2000);
    EXPECT_GT(out[63], out[0]);
    SND_lock();
    MIX_setoutputlowpass(1.0f);
    SND_unlock();
    out = render(16);
    EXPECT_EQ(out[0], 10000);
}

TEST_F(MixTest, SseAndPlainLibrariesProduceTheSameOutput) {
    std::vector<std::vector<std::int16_t>> outputs;
    for (int sse : {1, 0}) {
        SND_shutdown();
        SND_reset();
        SndConfig c{};
        ASSERT_EQ(SND_defaultconfig(&c), 0);
        c.sse_allowed = std::uint8_t(sse);
        c.resample_quality = 60;
        ASSERT_EQ(SND_applyconfig(&c), 0);
        ASSERT_EQ(SND_init(block_.data(), kBlock, 0), 0);
        // Without this check both runs could use the same kernel, and the final comparison would
        // prove nothing.
        ASSERT_EQ(MIX_state().accumulate == MIXK_accumulate_sse, sse == 1);
        // The voices differ in frequency, gain and ratio, from 0x10000 for voice 0 to 0x18761 for
        // voice 7, so resampling and mixing both feed the comparison.
        for (int v = 0; v < 8; ++v) {
            play(v, &test_source_sine(9000.0f, 37.0f + 11.0f * float(v), -1)->head,
                 {0.3f + 0.05f * float(v), 0.7f - 0.05f * float(v)});
            SND_lock();
            ASSERT_EQ(MIX_setratio(v, 0x10000 + 0x1357 * std::uint32_t(v)), 0);
            SND_unlock();
        }
        outputs.push_back(render(2000));
        SND_lock();
        // This adds a gain ramp to the compared output.
        MIX_setgain(1, 0, 0.9f);
        SND_unlock();
        const std::vector<std::int16_t> more = render(1000);
        outputs.back().insert(outputs.back().end(), more.begin(), more.end());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// A device nobody hears gets no samples, but its voices must end, pull their
// sources and take their gain changes at the same frames as heard ones.
TEST_F(MixTest, AnUnheardDeviceMovesVoicesOnAsAHeardOne) {
    std::vector<std::vector<std::int32_t>> runs;
    for (bool heard : {true, false}) {
        SCOPED_TRACE(heard);
        SND_shutdown();
        // The capture flag decides whether the device counts as heard; the library is restarted
        // for each setting so both runs begin alike.
        null_.state().capture = heard;
        null_.state().captured.clear();
        ASSERT_TRUE(start(1));
        TestSoundSource* sources[3] = {test_source_constant(800.0f, 2500),
                                       test_source_sine(9000.0f, 41.0f, 7000),
                                       test_source_ramp(10.0f, 3.0f, 500, -1)};
        const std::uint32_t ratios[3] = {0x18000, 0x0C400, 0x10000};
        for (int v = 0; v < 3; ++v) {
            play(v, &sources[v]->head, {0.5f, 0.25f});
            SND_lock();
            ASSERT_EQ(MIX_setratio(v, ratios[v]), 0);
            SND_unlock();
        }
        std::vector<std::int32_t> trace;
        // Forty ticks of 441 frames make 17640, enough for both finite sources to end along the
        // way.
        for (int step = 0; step < 40; ++step) {
            SND_lock();
            MIX_setgain(2, step % 2, 0.1f * float(step % 7)); // a ramp every step
            SND_unlock();
            tick(441);
            EXPECT_EQ(MIX_silent(), !heard);
            for (int v = 0; v < 3; ++v) {
                trace.push_back(MIX_voice(v)->state);
                // A position is logged only while the voice lives, so a voice that ends one step
                // early changes the trace's length as well as its values.
                if (MIX_voice(v)->state != 0)
                    trace.push_back(sources[v]->position);
            }
        }
        EXPECT_EQ(MIX_voice(0)->state, 0) << "the short source ended";
        EXPECT_EQ(MIX_voice(1)->state, 0);
        EXPECT_NE(MIX_voice(2)->state, 0);
        EXPECT_EQ(null_.state().captured.empty(), !heard);
        runs.push_back(trace);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace

namespace {

TEST_F(MixTest, CustomNodesJoinTheChainByTheirKey) {
    RecordingSoundFactory recording; // offers hardware voices
    sys::sound::set_device_factory(&recording);
    SndConfig c{};
    ASSERT_EQ(SND_defaultconfig(&c), 0);
    c.speaker_layout = 1;
    // Four hardware voices make channels 32 to 35 hardware ones: a node on 32 is refused for its
    // kind, and 36 is no channel.
    c.hw_channels = 4;
    c.mode_count = 2;
    c.modes[1] = 0x92;
    ASSERT_EQ(SND_applyconfig(&c), 0);
    ASSERT_EQ(SND_init(block_.data(), kBlock, 0), 0);
    play(0, &test_source_constant(1000.0f, -1)->head, {1.0f});
    // The chain hands callbacks a pointer to the head, which they cast to the whole node, so head
    // must stay the first member.
    struct Gain {
        SndChainNode head;
        float gain;
    };
    SndNodeDesc desc{};
    desc.size = sizeof(Gain);
    desc.user = 3;
    desc.order = 100;
    desc.init = [](SndChainNode* n, std::uint32_t user, int) {
        reinterpret_cast<Gain*>(n)->gain = float(user);
    };
    // The node pulls its input into work, scales only the frames it got and returns that count, so
    // a source that runs short is still seen as short further along the chain.
    desc.process = [](SndChainNode* n, int frames, float* work, float* out, int) {
        const int got = SNDCHAIN_pull(n, frames, work, out);
        for (int k = 0; k < got; ++k)
            out[k] = work[k] * reinterpret_cast<Gain*>(n)->gain;
        return got;
    };
    SND_lock();
    EXPECT_EQ(MIX_addnode(0, &desc), 0);
    EXPECT_EQ(MIX_addnode(32, &desc), SND_ERR_KIND) << "a hardware channel";
    EXPECT_EQ(MIX_addnode(36, &desc), SND_ERR_HANDLE);
    // Four bytes cannot hold a chain node and its float. The refused call leaves the first node as
    // it was: the output is 1000 * 3, not scaled again.
    desc.size = 4;
    EXPECT_EQ(MIX_addnode(0, &desc), SND_ERR_BADARG);
    SND_unlock();
    const std::vector<std::int16_t> out = render(64);
    EXPECT_EQ(out[0], 3000);
    EXPECT_EQ(out[63], 3000);
}

} // namespace
