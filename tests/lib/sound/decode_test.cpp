/*
 * Decodes small streams that the tests build bit by bit and compares the samples with values
 * worked out by hand. The XA and speech decoders are first run directly through their begin and
 * read calls. The fixture then creates decoder nodes for one-shot, looping and streamed playback
 * and pulls frames from them as a mixing chain would. Looping and one-shot nodes read data
 * registered as segments, while streamed nodes ask a block source, which has to be set before they
 * are pulled. Nodes keep their position between pulls, so the size and order of the pulls matter.
 */
#include "lib/sound/decode.h"

#include "lib/sound/lpc.h"
#include "lib/sound/sndheap.h"
#include "sndwrite/sndwrite.h"
#include "support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

using sndwrite::Bytes;

std::vector<float> xaDecode(const Bytes& data, int samples) {
    XADecoder d{};
    EXPECT_EQ(XA_begin(&d, data.data(), std::uint32_t(data.size()), samples), 0);
    // Filled with -1 so that a sample the decoder fails to write does not pass for silence.
    std::vector<float> out(std::size_t(samples), -1.0f);
    EXPECT_EQ(XA_read(&d, out.data(), samples), samples);
    return out;
}

std::vector<int> nibbles(int value) {
    // An XA frame carries 28 samples.
    return std::vector<int>(28, value);
}

// A nibble is scaled by 2 to the power (12 - shift) and the prediction is added. Shift 12 gives
// the nibble itself, shift 0 turns 1 into 4096 and -8 into -32768. With filter 1 and nibble 1 the
// output runs 1, then 1 + 0.9375, then 1 + 0.9375 x 1.9375 = 2.81640625.
TEST(XaDecoder, FilterAndShiftOfAFrame) {
    std::vector<int> ramp(28);
    for (int k = 0; k < 28; ++k)
        ramp[std::size_t(k)] = k % 16 - 8;
    const std::vector<float> plain = xaDecode(sndwrite::XaFrame(0, 12, ramp), 28);
    for (int k = 0; k < 28; ++k)
        EXPECT_EQ(plain[std::size_t(k)], float(k % 16 - 8)) << "f 0, s 12 gives the nibbles";
    const struct {
        int filter, shift, nibble;
        float first, second, third;
    } cases[] = {
        {1, 12, 1, 1.0f, 1.9375f, 2.81640625f}, // integrates by 0.9375
        {0, 0, 1, 4096.0f, 4096.0f, 4096.0f},   {0, 0, -8, -32768.0f, -32768.0f, -32768.0f},
        {0, 13, 7, 0.0f, 0.0f, 0.0f}, // shifts 13..15 give only the prediction
        {2, 15, 7, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const std::vector<float> out =
            xaDecode(sndwrite::XaFrame(c.filter, c.shift, nibbles(c.nibble)), 28);
        EXPECT_EQ(out[0], c.first) << c.filter << " " << c.shift;
        EXPECT_EQ(out[1], c.second) << c.filter << " " << c.shift;
        EXPECT_EQ(out[2], c.third) << c.filter << " " << c.shift;
    }
}

// The raw block carries its history, 1000 and 200, apart from its samples, which end in 12000 and
// 13000. The next frame has zero nibbles and filter 2, so its first sample is pure prediction:
// 1796.875 - 162.5 = 1634.375. It would be far larger if the last two samples were used.
TEST(XaDecoder, ARawBlockGivesItsSamplesAndSetsTheHistory) {
    std::vector<std::int16_t> raw(28);
    for (int k = 0; k < 28; ++k)
        raw[std::size_t(k)] = std::int16_t(k * 1000 - 14000);
    Bytes data = sndwrite::XaRaw(1000, 200, raw);
    const Bytes next = sndwrite::XaFrame(2, 12, nibbles(0));
    data.insert(data.end(), next.begin(), next.end());
    const std::vector<float> out = xaDecode(data, 56);
    for (int k = 0; k < 28; ++k)
        EXPECT_EQ(out[std::size_t(k)], float(raw[std::size_t(k)])) << k;
    EXPECT_EQ(out[28], 1.796875f * 1000.0f - 0.8125f * 200.0f);
}

TEST(XaDecoder, DataThatEndsEarlyDecodesAsSilence) {
    // Two frames announced, one and a half present; a raw block cut short.
    Bytes data = sndwrite::XaFrame(0, 12, nibbles(3));
    // Seven bytes are less than the 15 of a frame. The incomplete frame is not decoded in part:
    // all 28 of its samples are 0.
    data.insert(data.end(), 7, 0x11);
    std::vector<float> out = xaDecode(data, 56);
    EXPECT_EQ(out[27], 3.0f);
    for (int k = 28; k < 56; ++k)
        EXPECT_EQ(out[std::size_t(k)], 0.0f) << k;
    // 0xEE opens a raw block, of which only three more bytes are there.
    const Bytes cut(Bytes{0xEE, 1, 2, 3});
    out = xaDecode(cut, 28);
    EXPECT_EQ(out[0], 0.0f);
}

TEST(XaDecoder, SseAndScalarKernelsAgreeBitForBit) {
    // A fixed seed, so a failing trial number can be reproduced.
    std::mt19937 gen(11);
    for (int trial = 0; trial < 200; ++trial) {
        std::uint8_t frame[15];
        for (std::uint8_t& b : frame)
            b = std::uint8_t(gen());
        // Clears the top two bits, which also keeps the first byte from being 0xEE, the mark of a
        // raw block.
        frame[0] &= 0x3F;
        float s1 = float(std::int16_t(gen())), s2 = float(std::int16_t(gen()));
        float a1 = s1, a2 = s2, b1 = s1, b2 = s2;
        float a[28], b[28];
        XA_frame_plain(frame, a, &a1, &a2);
        XA_frame_sse(frame, b, &b1, &b2);
        // Compares bytes and not values, so even a zero of the other sign would fail. The history
        // left behind must agree too, because the next frame is predicted from it.
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << trial;
        ASSERT_EQ(a1, b1);
        ASSERT_EQ(a2, b2);
    }
}

// A stream's blocks for the streamed decoders.
struct FakeBlocks : SndBlockSource {
    std::deque<std::pair<Bytes, int>> blocks;
    std::uint32_t released = 0;
    // The block handed out points into `current`, so its bytes last only until the next successful
    // call. When the queue is empty, `current` keeps the last block.
    bool next(int, SndBlock* block) override {
        if (blocks.empty())
            return false;
        current = blocks.front();
        blocks.pop_front();
        *block =
            SndBlock{current.first.data(), std::uint32_t(current.first.size()), current.second};
        return true;
    }
    void release(int, std::uint32_t bytes) override { released += bytes; }
    std::pair<Bytes, int> current;
};

struct DecoderTest : SoundLibraryTest {
    void SetUp() override {
        SoundLibraryTest::SetUp();
        ASSERT_TRUE(start(0));
    }
    // All nodes are cleaned up before any is freed, and the segments they read from are dropped
    // after that. The block source is a local of the test, so its pointer is unset here.
    void TearDown() override {
        for (SndChainNode* n : nodes)
            if (n->cleanup)
                n->cleanup(n);
        for (SndChainNode* n : nodes)
            SNDHEAP_free(n);
        SNDSEG_clear();
        DEC_setblocksource(0, nullptr);
        SoundLibraryTest::TearDown();
    }
    // Keeps its own copy of the bytes, since the segment refers to them by address. A deque does
    // not move its elements when one is added at the end, so earlier segments stay valid.
    SndRef keep(const Bytes& bytes) {
        store.push_back(bytes);
        const int segment = SNDSEG_add(store.back().data(), std::uint32_t(store.back().size()));
        return SNDSEG_ref(segment, 0);
    }
    // A null node is returned but not recorded, so TearDown handles only real ones.
    SndChainNode* make(int codec, SndDecodeMode mode, const SndDecoderSetup& s) {
        SndPositionFn position = nullptr;
        SndChainNode* n = DEC_create(codec, mode, s, &position);
        if (n)
            nodes.push_back(n);
        return n;
    }
    // The optional result receives what the node returned: the number of frames, or -1 once the
    // sound has ended.
    std::vector<float> pull(SndChainNode* n, int frames, int* result = nullptr) {
        std::vector<float> out(static_cast<std::size_t>(frames)), work(out.size());
        const int r = n->process(n, frames, work.data(), out.data(), 0);
        if (result)
            *result = r;
        return out;
    }
    std::deque<Bytes> store;
    std::vector<SndChainNode*> nodes;
};

TEST_F(DecoderTest, LoopingXaEqualsTheStraightDecodeAcrossTheLoopStart) {
    std::vector<std::int16_t> signal(200);
    for (int k = 0; k < 200; ++k)
        signal[std::size_t(k)] =
            std::int16_t(9000.0 * std::sin(k * 0.37) + 3000.0 * std::sin(k * 0.05));
    const Bytes data = sndwrite::XaEncode(signal);
    const std::vector<float> straight = xaDecode(data, 200);
    SndDecoderSetup s{};
    s.data = keep(data);
    s.bytes = std::uint32_t(data.size());
    s.frames = 200;
    // Frames start at multiples of 28, so sample 60 is the fifth of the frame that starts at 56.
    // Its value depends on the two samples before it, so a jump back has to restore the decoder's
    // history as well as its position.
    s.loop_start = 60; // inside the third frame
    s.loop_end = 150;
    for (std::uint32_t mask : {0u, 2u}) {
        s.mask = mask;
        SndChainNode* n = make(10, DEC_LOOPING, s);
        ASSERT_NE(n, nullptr);
        // Pieces of odd sizes cross frame and loop boundaries anywhere.
        std::vector<float> out;
        for (int piece : {13, 100, 41, 77, 150, 29})
            for (float v : pull(n, piece))
                out.push_back(v);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Both loop ends are played, which makes the loop 150 - 60 + 1 = 91 samples. Output
            // 151 is sample 60 again, output 241 is sample 150 and output 242 is sample 60.
            const std::size_t want = i <= 150 ? i : 60 + (i - 151) % 91;
            ASSERT_EQ(out[i], straight[want]) << i << " mask " << mask;
        }
    }
}

// The first 56 samples play through to the end, and then the separate body repeats. Its length
// comes from the loop points, 55 - 20 + 1 = 36, and not from its data. The body's one frame gives
// 28 samples, so the last 8 of each round are silence.
TEST_F(DecoderTest, XaLoopBodiesOfTheirOwnRestartForTheLoopsLength) {
    Bytes data = sndwrite::XaFrame(0, 12, nibbles(1));
    const Bytes second = sndwrite::XaFrame(0, 12, nibbles(1));
    data.insert(data.end(), second.begin(), second.end());
    const Bytes body = sndwrite::XaFrame(0, 12, nibbles(3)); // 28 of the body's 36 samples
    SndDecoderSetup s{};
    s.data = keep(data);
    s.bytes = std::uint32_t(data.size());
    s.aux = keep(body);
    s.aux_bytes = std::uint32_t(body.size());
    s.frames = 56;
    s.loop_start = 20;
    s.loop_end = 55;
    s.parameter = 2;
    SndChainNode* n = make(10, DEC_LOOPING, s);
    const std::vector<float> out = pull(n, 56 + 36 * 2);
    for (int k = 0; k < 56 + 72; ++k) {
        const int inBody = (k - 56) % 36;
        const float want = k < 56 ? 1.0f : inBody < 28 ? 3.0f : 0.0f;
        ASSERT_EQ(out[std::size_t(k)], want) << k;
    }
}

// The first pull returns the full 8 frames even though only 3 hold sound, and the end is reported
// by the following pull. 8-bit samples are scaled by 256, so 127 becomes 32512. The XA row stops
// after 3 of the frame's 28 samples.
TEST_F(DecoderTest, OneShotDecodersZeroFillAndThenEnd) {
    const Bytes pcm16 = sndwrite::Pcm16({100, -200, 300});
    const Bytes pcm8 = sndwrite::Pcm8({1, -128, 127});
    const Bytes xa = sndwrite::XaFrame(0, 12, nibbles(5));
    const struct {
        int codec;
        const Bytes* data;
        int frames;
        float first, second, third;
    } cases[] = {{8, &pcm16, 3, 100.0f, -200.0f, 300.0f},
                 {9, &pcm8, 3, 256.0f, -32768.0f, 32512.0f},
                 {10, &xa, 3, 5.0f, 5.0f, 5.0f},
                 // More frames than bytes: the missing samples are silence.
                 {8, &pcm16, 5, 100.0f, -200.0f, 300.0f}};
    for (const auto& c : cases) {
        SndDecoderSetup s{};
        s.data = keep(*c.data);
        s.bytes = std::uint32_t(c.data->size());
        s.frames = c.frames;
        s.loop_start = s.loop_end = -1;
        SndChainNode* n = make(c.codec, DEC_ONESHOT, s);
        ASSERT_NE(n, nullptr);
        int r = 0;
        const std::vector<float> out = pull(n, 8, &r);
        EXPECT_EQ(r, 8) << c.codec;
        EXPECT_EQ(out[0], c.first) << c.codec;
        EXPECT_EQ(out[1], c.second) << c.codec;
        EXPECT_EQ(out[2], c.third) << c.codec;
        for (int k = 3; k < 8; ++k)
            EXPECT_EQ(out[std::size_t(k)], 0.0f) << c.codec << " " << k;
        pull(n, 8, &r);
        EXPECT_EQ(r, -1) << c.codec << ": the sample has been handed out";
    }
}

// The loop from 2 to 3 includes both ends, so 3 and 4 repeat and the 5 is not reached. With five
// samples the last valid index is 4, so a loop end of 5 makes the same looping node play once and
// end.
TEST_F(DecoderTest, PcmLoopsAndLoopPointsOutsideTheSampleMeanNone) {
    const Bytes data = sndwrite::Pcm16({1, 2, 3, 4, 5});
    SndDecoderSetup s{};
    s.data = keep(data);
    s.bytes = std::uint32_t(data.size());
    s.frames = 5;
    s.loop_start = 2;
    s.loop_end = 3;
    SndChainNode* n = make(8, DEC_LOOPING, s);
    const std::vector<float> out = pull(n, 8);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 4, 3, 4, 3, 4}));
    s.loop_end = 5; // past the sample
    n = make(8, DEC_LOOPING, s);
    int r = 0;
    EXPECT_EQ(pull(n, 8, &r), (std::vector<float>{1, 2, 3, 4, 5, 0, 0, 0}));
    pull(n, 8, &r);
    EXPECT_EQ(r, -1);
}

// A streamed node returns the frames it really had, 3, and fills the rest of the buffer with
// zeros. Both blocks are given back once used up: 3 samples of 2 bytes make 6.
TEST_F(DecoderTest, StreamedDecodersTakeBlocksAndZeroFillWhenTheyRunDry) {
    FakeBlocks blocks;
    DEC_setblocksource(0, &blocks);
    blocks.blocks.push_back({sndwrite::Pcm16({7, 8}), 2});
    blocks.blocks.push_back({sndwrite::Pcm16({9}), 1});
    SndDecoderSetup s{};
    s.stream = 0;
    int r = 0;
    SndChainNode* n = make(8, DEC_STREAMED, s);
    EXPECT_EQ(pull(n, 5, &r), (std::vector<float>{7, 8, 9, 0, 0}));
    EXPECT_EQ(r, 3);
    EXPECT_EQ(blocks.released, 6u);

    // XA blocks open with their history (little-endian s1, s2) at parameter 0.
    Bytes block{0xE8, 0x03, 0xC8, 0x00};
    const Bytes frame = sndwrite::XaFrame(2, 12, nibbles(0));
    block.insert(block.end(), frame.begin(), frame.end());
    blocks.blocks.push_back({block, 28});
    n = make(10, DEC_STREAMED, s);
    const std::vector<float> out = pull(n, 30, &r);
    EXPECT_EQ(r, 28);
    EXPECT_EQ(out[0], 1.796875f * 1000.0f - 0.8125f * 200.0f);
    EXPECT_EQ(out[29], 0.0f);
}

TEST_F(DecoderTest, CodecsWithoutADecoderGiveNoSource) {
    SndDecoderSetup s{};
    for (int codec : {16, 23, 64, 0, 11})
        EXPECT_EQ(make(codec, DEC_ONESHOT, s), nullptr) << codec;
}

// --- speech codec -------------------------------------------------------------

// A frame with all reflection coefficients 0 (first index 0 or 32).
void zeroReflection(sndwrite::BitWriter& w, int first) {
    // Index 32 stands for a coefficient of 0. The first index also selects how the excitation is
    // coded: 32 gives the two-level code and 0 gives multipulse.
    int index[12];
    for (int& i : index)
        i = 32;
    index[0] = first;
    sndwrite::PutReflection(w, index);
}

// Writes the 18 bits that open a subframe, in the order the decoder reads them. The caller has to
// follow with codes for all the subframe's places, or the next subframe is read from the wrong
// bit.
void subframe(sndwrite::BitWriter& w, int lag, int pitch, int gain) {
    w.Put(std::uint32_t(lag), 8);
    w.Put(std::uint32_t(pitch), 4);
    w.Put(std::uint32_t(gain), 6);
}

// Decodes from a zeroed state. The mode is set before the data is handed over, and the header flag
// says that the data opens with a header. A frame gives 4 x 108 = 432 samples.
std::vector<float> speech(const Bytes& data, int samples, bool aligned = false) {
    LPCDecoder d{};
    LPC_setmode(&d, aligned);
    d.header = 1;
    EXPECT_EQ(LPC_begin(&d, data.data(), std::uint32_t(data.size()), samples), 0);
    std::vector<float> out(static_cast<std::size_t>(samples));
    EXPECT_EQ(LPC_read(&d, out.data(), samples), samples);
    return out;
}

// Code 11 is a pulse of +2, 10 is -2 and 0 is none. Gain index 2 multiplies the base gain by the
// step twice, 16 x 1.05 x 1.05 = 17.64. With zero coefficients the pulses come out unfiltered, at
// plus and minus 35.28.
TEST(SpeechCodec, TheTwoLevelCodeWithHeaderGains) {
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 0, 1, 10}); // base gain 16, step 1.05
    zeroReflection(w, 32);                       // at the threshold: 1-bit/2-bit code
    subframe(w, 0, 0, 2);
    w.Code("11");
    w.Code("10");
    for (int k = 2; k < 108; ++k)
        w.Code("0");
    for (int s = 1; s < 4; ++s) {
        subframe(w, 0, 0, 0);
        for (int k = 0; k < 108; ++k)
            w.Code("0");
    }
    const std::vector<float> out = speech(w.Finish(), 432);
    const float g = 16.0f * 1.05f * 1.05f;
    EXPECT_FLOAT_EQ(out[0], 2.0f * g);
    EXPECT_FLOAT_EQ(out[1], -2.0f * g);
    for (int k = 2; k < 432; ++k)
        ASSERT_EQ(out[std::size_t(k)], 0.0f) << k;
}

// In this code the meaning of the bits depends on a state that the last pulse leaves behind, so
// the order of the codes matters. The run code is followed by 6 bits added to 7; with 0 it covers
// places 5 to 11.
TEST(SpeechCodec, MultipulseCodesLagAndPitchGain) {
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 0, 0, 0}); // gain 8
    zeroReflection(w, 0);                       // below the threshold: multipulse
    subframe(w, 0, 0, 0);
    // -1, +1, +2 (to state 1), +1 (back to 0), large +9 (state 1), a run of 7 zeros.
    for (const char* code : {"01", "10", "1101", "011", "11111110", "110", "1", "1111111"})
        w.Code(code);
    w.Put(0, 6);
    const float expect[12] = {-1, 1, 2, 1, 9, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 12; k < 108; ++k)
        w.Code("00");
    // The next subframe reads the adaptive codebook 108 + 50 samples back
    // (lag 50, pitch gain 15/15) and adds -3 from state 0 in its first place.
    subframe(w, 50, 15, 0);
    w.Code("11100");
    for (int k = 1; k < 108; ++k)
        w.Code("00");
    for (int s = 2; s < 4; ++s) {
        subframe(w, 0, 0, 0);
        // A run with 63 covers 70 places. The first leaves 108 - 70 = 38, and the second is longer
        // than what is left.
        w.Code("11111111"); // zero runs of 7 + 63 and 7 + 38 fill the subframe
        w.Put(63, 6);
        w.Code("11111111");
        w.Put(63, 6);
    }
    const std::vector<float> out = speech(w.Finish(), 432);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(out[std::size_t(k)], 8.0f * expect[k]) << k;
    EXPECT_EQ(out[108], -24.0f) << "the codebook before the first frame is silent";
    for (int k = 1; k < 108; ++k)
        ASSERT_EQ(out[std::size_t(108 + k)], k < 50 ? 0.0f : out[std::size_t(k - 50)]) << k;
    for (int k = 216; k < 432; ++k)
        ASSERT_EQ(out[std::size_t(k)], 0.0f) << k;
}

// Each subframe opens with a pulse that would sound at 16. One bad lag in the first subframe must
// silence all four, so the first place of each is checked.
TEST(SpeechCodec, ALagReachingBeforeTheCodebookSilencesTheFrame) {
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 0, 0, 0});
    zeroReflection(w, 32);
    for (int s = 0; s < 4; ++s) {
        subframe(w, s == 0 ? 217 : 0, 0, 0); // 216 - 217 is before the buffer
        for (int k = 0; k < 108; ++k)
            w.Code(k == 0 ? "11" : "0");
    }
    const std::vector<float> out = speech(w.Finish(), 432);
    for (int k : {0, 108, 216, 324})
        EXPECT_EQ(out[std::size_t(k)], 0.0f) << k;
}

// Only 54 of the 108 places are coded. One bit picks the odd or even ones and the next says
// whether the others are zero. With zeros the pulse keeps the full gain, 2 x 8 = 16. With
// interpolation the gain is halved and the pulse spreads evenly to both sides with weights for
// distances 1, 3 and 5; at distance 7 nothing is left.
TEST(SpeechCodec, ReducedBandwidthZeroesOrInterpolatesTheOtherPlaces) {
    for (int zero : {1, 0}) {
        sndwrite::BitWriter w;
        sndwrite::PutSpeechHeader(w, {1, 0, 0, 0});
        zeroReflection(w, 32);
        for (int s = 0; s < 4; ++s) {
            subframe(w, 0, 0, 0);
            w.Put(1, 1); // odd places
            w.Put(std::uint32_t(zero), 1);
            for (int k = 0; k < 54; ++k)
                w.Code(s == 0 && k == 0 ? "11" : "0");
        }
        const std::vector<float> out = speech(w.Finish(), 432);
        if (zero) {
            EXPECT_EQ(out[1], 16.0f);
            for (int k : {0, 2, 3, 4, 5, 6})
                EXPECT_EQ(out[std::size_t(k)], 0.0f) << k;
        } else {
            // Halved gain 4; the even places between the pulse at 1 and zeros.
            EXPECT_FLOAT_EQ(out[1], 8.0f);
            EXPECT_FLOAT_EQ(out[0], 4.0f * 2.0f * 0.59738594f);
            EXPECT_FLOAT_EQ(out[2], 4.0f * 2.0f * 0.59738594f);
            EXPECT_FLOAT_EQ(out[4], -4.0f * 2.0f * 0.11459156f);
            EXPECT_FLOAT_EQ(out[6], 4.0f * 2.0f * 0.018032679f);
            EXPECT_EQ(out[8], 0.0f);
        }
    }
}

// Despite its name the frame has one pulse of +2 at sample 3, which gives 16 at gain 8 and shows
// that the frame was decoded. Only a stream's first frame takes the header.
Bytes silentFrameBits(bool header) {
    sndwrite::BitWriter w;
    if (header)
        sndwrite::PutSpeechHeader(w, {0, 0, 0, 0});
    zeroReflection(w, 32);
    for (int s = 0; s < 4; ++s) {
        subframe(w, 0, 0, 0);
        for (int k = 0; k < 108; ++k)
            w.Code(s == 0 && k == 3 ? "11" : "0");
    }
    return w.Finish();
}

TEST(SpeechCodec, AlignedFramesCarryMarkersAndRawBlocks) {
    // Marker 0xEE: a raw block follows the first frame and replaces samples 5 and 6.
    Bytes data{0xEE};
    const Bytes bits = silentFrameBits(true);
    data.insert(data.end(), bits.begin(), bits.end());
    // Big-endian halfwords: start 5, count 2, then the samples 0x04D2 = 1234 and 0xFFB3 = -77.
    for (std::uint8_t b : {0, 5, 0, 2, 0x04, 0xD2, 0xFF, 0xB3})
        data.push_back(b);
    data.push_back(0x00); // the next frame's marker: no raw block
    const Bytes second = silentFrameBits(false);
    data.insert(data.end(), second.begin(), second.end());
    data.push_back(0x00);
    const std::vector<float> out = speech(data, 864, true);
    EXPECT_EQ(out[3], 16.0f);
    EXPECT_EQ(out[5], 1234.0f);
    EXPECT_EQ(out[6], -77.0f);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_EQ(out[432 + 3], 16.0f) << "the second frame starts after its marker";
    EXPECT_EQ(out[432 + 5], 0.0f);

    // A raw block that does not fit in the frame ends it as silence.
    Bytes bad{0xEE};
    bad.insert(bad.end(), bits.begin(), bits.end());
    // Start 0x01AF is 431 and the count is 2, which would end at 433 in a frame of 432. The pulse
    // at sample 3 is lost as well, so the whole frame is given up.
    for (std::uint8_t b : {0x01, 0xAF, 0, 2, 1, 1, 1, 1, 0})
        bad.push_back(b);
    const std::vector<float> silent = speech(bad, 432, true);
    EXPECT_EQ(silent[3], 0.0f);
}

// A frame of zero coefficients with one +2 pulse at `at`, aligned when marked.
Bytes pulseFrame(bool header, int base_gain, int at) {
    sndwrite::BitWriter w;
    if (header)
        sndwrite::PutSpeechHeader(w, {0, 0, base_gain, 0});
    zeroReflection(w, 32);
    for (int s = 0; s < 4; ++s) {
        subframe(w, 0, 0, 0);
        // `at` counts over the whole frame, so 110 would fall on place 2 of the second subframe.
        // The base gain is used only when a header is written.
        for (int k = 0; k < 108; ++k)
            w.Code(108 * s + k == at ? "11" : "0");
    }
    return w.Finish();
}

// Puts the frame between two zero markers, each meaning that no raw block follows.
Bytes marked(const Bytes& bits) {
    Bytes out{0};
    out.insert(out.end(), bits.begin(), bits.end());
    out.push_back(0);
    return out;
}

// The body's pulse comes out as 2 x 32 = 64, which shows that its own header replaced the gain of
// 8. The body holds a full frame of 432 samples but restarts after 431 - 100 + 1 = 332, so the
// pulse returns at 432 + 332.
TEST_F(DecoderTest, SpeechLoopsRestartOnTheirBodyWithItsHeader) {
    const Bytes data = marked(pulseFrame(true, 0, 3)); // gain 8
    const Bytes body = marked(pulseFrame(true, 3, 0)); // gain 32
    SndDecoderSetup s{};
    s.data = keep(data);
    s.bytes = std::uint32_t(data.size());
    s.aux = keep(body);
    s.aux_bytes = std::uint32_t(body.size());
    s.frames = 432;
    s.loop_start = 100;
    s.loop_end = 431; // a body of 332 samples
    SndChainNode* n = make(4, DEC_LOOPING, s);
    const std::vector<float> out = pull(n, 432 + 332 * 2);
    EXPECT_EQ(out[3], 16.0f);
    EXPECT_EQ(out[432], 64.0f);
    EXPECT_EQ(out[433], 0.0f);
    EXPECT_EQ(out[432 + 332], 64.0f);
}

// The second block has no header and its pulse is still 2 x 16 = 32. Of the 900 frames asked for,
// 864 hold sound and the last 36 are zeros.
TEST_F(DecoderTest, StreamedSpeechReadsTheHeaderOnlyFromTheFirstBlock) {
    FakeBlocks blocks;
    DEC_setblocksource(0, &blocks);
    blocks.blocks.push_back({pulseFrame(true, 1, 2), 432}); // gain 16
    blocks.blocks.push_back({pulseFrame(false, 0, 5), 432});
    SndDecoderSetup s{};
    s.stream = 0;
    SndChainNode* n = make(22, DEC_STREAMED, s);
    int r = 0;
    const std::vector<float> out = pull(n, 900, &r);
    EXPECT_EQ(r, 864);
    EXPECT_EQ(out[2], 32.0f);
    EXPECT_EQ(out[432 + 5], 32.0f) << "the second block keeps the stream's gains";
    EXPECT_EQ(out[899], 0.0f);
    // `current` still holds the second block, and the first is built again to learn its size.
    EXPECT_EQ(blocks.released,
              std::uint32_t(blocks.current.first.size() + pulseFrame(true, 1, 2).size()));
}

// The impulse is 2 x 8 = 16. With k = 0.25 x 0.412698 = 0.1032 each sample is the one before times
// -k: 16, -1.651, 0.170, -0.018. The four samples checked all lie within the first 12, before the
// coefficient moves on.
TEST(SpeechCodec, OneReflectionCoefficientFeedsBackTheLastOutput) {
    sndwrite::BitWriter w;
    sndwrite::PutSpeechHeader(w, {0, 0, 0, 0});
    int index[12];
    for (int& i : index)
        i = 32;
    index[0] = 40; // 0.412698
    sndwrite::PutReflection(w, index);
    for (int s = 0; s < 4; ++s) {
        subframe(w, 0, 0, 0);
        for (int k = 0; k < 108; ++k)
            w.Code(s == 0 && k == 0 ? "11" : "0");
    }
    const std::vector<float> out = speech(w.Finish(), 432);
    // The first 12 samples use a quarter of the way to the coefficient:
    // y[n] = x[n] - 0.25 k y[n - 1] with an impulse of 16.
    const double k = 0.25 * 0.412698;
    const double want[4] = {16.0, -16.0 * k, 16.0 * k * k, -16.0 * k * k * k};
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR(out[std::size_t(n)], want[n], 1e-4) << n;
}

} // namespace
