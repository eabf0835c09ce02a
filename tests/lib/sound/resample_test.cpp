/*
 * Checks the resampler node by pulling audio through short chains of nodes and comparing it with
 * ramps and sines whose value can be computed for a given position. The fixture builds the chain
 * in a sound heap inside its own block, the source first and the resampler in front of it, and a
 * pull at the head then draws input from the nodes behind. Ratios are input samples per output
 * sample in 16.16 fixed point, so output k lies at input position k * ratio / 65536. One test
 * skips the chain and compares the interpolation kernels directly.
 */
#include "lib/sound/resample.h"

#include "lib/sound/sndheap.h"
#include "lib/sound/stretch.h"
#include "support/sound_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct ResampleTest : ::testing::Test {
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(1 << 20);
    // Separate allocations, so that the address sanitizer sees an overrun of either.
    std::vector<float> work = std::vector<float>(2048), out = std::vector<float>(2048);
    // A heap reference, not a pointer, so it means something only between SetUp and TearDown.
    // Tests that build a second chain set it back to null first, which leaves the earlier nodes in
    // the heap but out of the new chain.
    SndRef head = SNDREF_NULL;

    void SetUp() override { ASSERT_TRUE(SNDHEAP_init(block.data(), std::uint32_t(block.size()))); }
    void TearDown() override { SNDHEAP_close(); }

    SndResampler* chain(TestSoundSource* src, bool cubic, std::uint32_t ratio,
                        std::uint32_t mask = 1) {
        auto* r = static_cast<SndResampler*>(SNDHEAP_alloc(sizeof(SndResampler)));
        RESAMPLE_init(r, mask, cubic);
        RESAMPLE_setratio(r, ratio);
        // Insertion goes in at the head, so the order matters: the resampler comes last to end up
        // in front of the source it pulls from.
        SNDCHAIN_insert(&head, &src->head);
        SNDCHAIN_insert(&head, &r->head);
        return r;
    }
    // Pulls pieces of the given sizes from the chain head and joins them.
    std::vector<float> pull(std::initializer_list<int> sizes) {
        std::vector<float> all;
        for (int n : sizes) {
            const int got =
                SNDCHAIN_process(SNDHEAP_get<SndChainNode>(head), n, work.data(), out.data());
            // A mismatch is recorded without ending the test, and n samples are appended either
            // way, so index k in the result still matches output k. Each n must fit the 2048
            // floats of the buffers.
            EXPECT_EQ(got, n);
            all.insert(all.end(), out.begin(), out.begin() + n);
        }
        return all;
    }
};

TEST_F(ResampleTest, UnityRatioReproducesTheInputExactly) {
    for (bool cubic : {false, true}) {
        SCOPED_TRACE(cubic);
        head = SNDREF_NULL;
        TestSoundSource* src = test_source_ramp(-5000.0f, 1.25f, 0, -1);
        chain(src, cubic, RESAMPLE_UNITY);
        // The uneven sizes put seams at outputs 100, 356, 363 and 1387, where a position or
        // history lost between two pulls would show up as a wrong sample.
        const std::vector<float> y = pull({100, 256, 7, 1024, 300});
        for (std::size_t k = 0; k < y.size(); ++k)
            ASSERT_EQ(y[k], src->value(std::int32_t(k))) << k;
    }
}

TEST_F(ResampleTest, WholeAndHalfStepsHitSamplesAndMidpoints) {
    TestSoundSource* src = test_source_ramp(0.0f, 3.0f, 0, -1);
    chain(src, false, 0x20000);
    std::vector<float> y = pull({50, 300});
    for (std::size_t k = 0; k < y.size(); ++k)
        ASSERT_EQ(y[k], 6.0f * float(k)) << k;

    head = SNDREF_NULL;
    src = test_source_ramp(0.0f, 3.0f, 0, -1);
    // Half a step per output: even outputs fall on input samples, odd ones midway between two.
    // Output 5 lies at 2.5 and should be 7.5. The odd check starts at 3 because output 1 still
    // reads the zero before the ramp, where a straight line would have -3, and so gives 21/16
    // instead of 1.5.
    chain(src, true, 0x8000);
    y = pull({33, 200});
    for (std::size_t k = 0; k < y.size(); k += 2)
        ASSERT_EQ(y[k], 3.0f * float(k / 2)) << k;
    // Catmull-Rom reproduces a straight line.
    for (std::size_t k = 3; k < y.size(); k += 2)
        ASSERT_NEAR(y[k], 3.0f * (float(k / 2) + 0.5f), 1e-3) << k;
}

TEST_F(ResampleTest, RatiosAboveFourPlayAtFour) {
    TestSoundSource* src = test_source_ramp(0.0f, 1.0f, 0, -1);
    SndResampler* r = chain(src, false, 0x50000);
    EXPECT_EQ(r->ratio, RESAMPLE_MAXRATIO);
    const std::vector<float> y = pull({256, 256, 256});
    for (std::size_t k = 0; k < y.size(); ++k)
        ASSERT_EQ(y[k], 4.0f * float(k)) << k;
    // At ratio 4 a pull of 256 consumes 1024 input samples. The bound keeps four floats of the
    // work buffer out of a single request.
    EXPECT_LE(src->largest_request, 2048 - 4);
}

TEST_F(ResampleTest, OddRatiosFollowTheSignalWithinTolerance) {
    // A sine of period 100 input samples; error bounds of the two interpolations.
    const struct {
        bool cubic;
        // Linear interpolation of this sine can be off by 10000 * (2 * pi / 100)^2 / 8, about 4.9,
        // hence a limit of 6.
        double tolerance;
    } cases[] = {{false, 6.0}, {true, 0.5}};
    for (const auto& c : cases) {
        for (std::uint32_t ratio : {0x15EB8u, 0x0B333u, 0x2F1A3u}) {
            SCOPED_TRACE(ratio);
            head = SNDREF_NULL;
            chain(test_source_sine(10000.0f, 100.0f, -1), c.cubic, ratio);
            const std::vector<float> y = pull({256, 100, 256, 3});
            // The cubic kernel starts with a zero before the first sample.
            for (std::size_t k = 2; k < y.size(); ++k) {
                const double t = double(k) * double(ratio) / 65536.0;
                ASSERT_NEAR(y[k], 10000.0 * std::sin(2.0 * M_PI * t / 100.0), c.tolerance) << k;
            }
        }
    }
}

TEST_F(ResampleTest, SseKernelsMatchThePlainOnesBitForBit) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    // Large enough for the longest run: 1000 outputs at just under 4 advance almost 4000 samples,
    // and the cubic kernel also reads neighbours. Starting at index 1 leaves it a sample before
    // the first position.
    std::vector<float> in(4200);
    for (float& x : in)
        x = dist(gen);
    std::vector<float> a(1000), b(1000);
    for (std::uint32_t ratio : {0x10001u, 0x0ABCDu, 0x1F00Fu, 0x3FFFFu, 0x00123u}) {
        // SSE handles four floats at a time, so 1, 3, 5 and 250 leave a remainder that does not
        // fill a register.
        for (int n : {1, 3, 4, 5, 250, 1000}) {
            // The ratio is split into whole samples and a 32-bit fraction: 0x1F00F becomes 1 and
            // 0xF00F0000.
            SndInterp s1{in.data(), 1, 0x9E3779B9u, std::int32_t(ratio >> 16),
                         (ratio & 0xFFFF) << 16};
            SndInterp s2 = s1;
            RESAMPLE_linear_plain(s1, a.data(), n);
            RESAMPLE_linear_sse(s2, b.data(), n);
            // Comparing bytes is stricter than comparing floats, since it also tells 0.0 from
            // -0.0.
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * n), 0) << ratio << " " << n;
            ASSERT_EQ(s1.idx, s2.idx);
            s1 = SndInterp{in.data(), 1, 0x12345678u, std::int32_t(ratio >> 16),
                           (ratio & 0xFFFF) << 16};
            s2 = s1;
            RESAMPLE_cubic_plain(s1, a.data(), n);
            RESAMPLE_cubic_sse(s2, b.data(), n);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * n), 0) << ratio << " " << n;
            ASSERT_EQ(s1.frac, s2.frac);
        }
    }
}

TEST_F(ResampleTest, TheSourcesEndPassesThroughAndClearsTheHistory) {
    TestSoundSource* src = test_source_ramp(1.0f, 1.0f, 0, 300);
    SndResampler* r = chain(src, true, 0x18000);
    EXPECT_EQ(SNDCHAIN_process(&r->head, 100, work.data(), out.data()), 100);
    // The source's short last delivery is padded; its end comes on the next pull.
    EXPECT_EQ(SNDCHAIN_process(&r->head, 256, work.data(), out.data()), 256);
    // The first pull made 100 outputs, so this is output 198, at input position 198 * 1.5 = 297.
    // The ramp starts at 1, which makes the value 298.
    EXPECT_EQ(out[98], 298.0f) << "sample 297 of the ramp 1, 2, ...";
    EXPECT_LT(SNDCHAIN_process(&r->head, 256, work.data(), out.data()), 0);
    EXPECT_EQ(r->primed, 1);
    // The ramp has no zero in it, so a zero here cannot be a sample left over from the ended
    // source.
    EXPECT_EQ(r->history[0], 0.0f);
    EXPECT_EQ(r->history[3], 0.0f);
}

TEST_F(ResampleTest, FourTimesOverAHalfStretchSplitsItsPulls) {
    // Stretch table: half window 100 (W = 200), a long source, lags of W / 2,
    // so that two windows can shrink to one.
    const std::int32_t length = 1 << 20;
    auto* table = static_cast<std::uint8_t*>(SNDHEAP_alloc(6 + 8000));
    table[1] = 100;
    // The length is stored with its high byte first: 1 << 20 becomes 0, 16, 0, 0.
    table[2] = std::uint8_t(length >> 24);
    table[3] = std::uint8_t(length >> 16);
    table[4] = std::uint8_t(length >> 8);
    table[5] = std::uint8_t(length);
    for (int i = 0; i < 8000; ++i)
        table[6 + i] = 100;
    TestSoundSource* src = test_source_ramp(0.0f, 1.0f, 0, -1);
    auto* st = static_cast<SndStretch*>(SNDHEAP_alloc(sizeof(SndStretch)));
    ASSERT_EQ(STRETCH_init(st, SNDHEAP_ref(table), 6 + 8000, -1), 0);
    STRETCH_setfactor(st, 2048);
    EXPECT_EQ(st->stretch, 0.5f);
    SNDCHAIN_insert(&head, &src->head);
    SNDCHAIN_insert(&head, &st->head);
    auto* r = static_cast<SndResampler*>(SNDHEAP_alloc(sizeof(SndResampler)));
    RESAMPLE_init(r, 3, true);
    RESAMPLE_setratio(r, RESAMPLE_MAXRATIO);
    SNDCHAIN_insert(&head, &r->head);
    // Each block needs 256 * 4 = 1024 stretched samples, and at a factor of one half those take
    // about 2048 source samples, as much as the whole work buffer holds.
    for (int block = 0; block < 20; ++block)
        ASSERT_EQ(SNDCHAIN_process(&r->head, 256, work.data(), out.data()), 256);
    EXPECT_LE(src->largest_request, 2048);
    // 20 blocks x 256 x 4 = 20480 stretched samples from about twice as many.
    EXPECT_NEAR(double(src->position), 2.0 * 20480, 2 * 400.0);
}

} // namespace
