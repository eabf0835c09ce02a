/*
 * Checks a node that changes the duration of a sound by inserting or removing stretches whose
 * lengths come from a table of lags. The decision for a single window is tested directly with
 * worked numbers. The other tests build a table in the sound heap, chain the node behind a test
 * source, pull blocks until it ends and compare the samples or their count.
 */
#include "lib/sound/stretch.h"

#include "lib/sound/sndheap.h"
#include "support/sound_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct StretchTest : ::testing::Test {
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(1 << 20);
    std::vector<float> work = std::vector<float>(2048), out = std::vector<float>(2048);
    SndRef head = SNDREF_NULL;
    // Set by table() and read by chain() in its body, so a table passed as an argument to chain()
    // has already stored its size.
    std::int32_t table_bytes = 0;

    void SetUp() override { ASSERT_TRUE(SNDHEAP_init(block.data(), std::uint32_t(block.size()))); }
    void TearDown() override { SNDHEAP_close(); }

    // Builds the table bytes: half the window at 1, the input length at 2 to 5 with the high byte
    // first, and the lags from 6 on. A length of 5000 is stored as 00 00 13 88.
    SndRef table(int half, std::int32_t length, const std::vector<std::uint8_t>& lags) {
        table_bytes = std::int32_t(6 + lags.size());
        auto* t = static_cast<std::uint8_t*>(SNDHEAP_alloc(std::uint32_t(table_bytes)));
        t[1] = std::uint8_t(half);
        for (int i = 0; i < 4; ++i)
            t[2 + i] = std::uint8_t(std::uint32_t(length) >> (24 - 8 * i));
        for (std::size_t i = 0; i < lags.size(); ++i)
            t[6 + i] = lags[i];
        return SNDHEAP_ref(t);
    }
    // Inserts the source before the stretch node, so that processing the node pulls its input from
    // the source. Factors are fixed point with 4096 as 1.0.
    SndStretch* chain(TestSoundSource* src, SndRef t, std::int32_t factor) {
        auto* st = static_cast<SndStretch*>(SNDHEAP_alloc(sizeof(SndStretch)));
        EXPECT_EQ(STRETCH_init(st, t, table_bytes, -1), 0);
        STRETCH_setfactor(st, factor);
        SNDCHAIN_insert(&head, &src->head);
        SNDCHAIN_insert(&head, &st->head);
        return st;
    }
    // Pulls blocks of 256 until the node ends; the samples handed out, the
    // padding of the last block included.
    int drain(SndStretch* st, std::vector<float>* all = nullptr) {
        int total = 0;
        // The guard bounds the pulls, so a node that never reports its end still lets the test
        // finish.
        for (int guard = 0; guard < 10000; ++guard) {
            const int got = SNDCHAIN_process(&st->head, 256, work.data(), out.data());
            if (got <= 0)
                break;
            if (all)
                all->insert(all->end(), out.begin(), out.begin() + got);
            total += got;
        }
        return total;
    }
};

// The error is the output so far less the stretch times the input. Lengthening by 110 turns 200
// samples into 310 where 400 were due: -90. Shortening by 110 turns 400 into 290 where 200 were
// due: +90.
TEST(StretchDecide, KeepsTheErrorSmallAndAdvancesTheTable) {
    const std::uint8_t lags[4] = {10, 200, 255, 0};
    const struct {
        float stretch;
        float error;
        int result;
        int advance;
        float after;
    } cases[] = {
        {1.0f, 0.0f, 0, 1, 0.0f},     // plain windows while the error is 0
        {2.0f, 0.0f, 110, 1, -90.0f}, // lengthen: W/2 + 10 inserted
        {2.0f, 150.0f, 0, 1, -50.0f}, // already long enough
        {0.5f, 0.0f, -110, 2, 90.0f}, // shorten: two windows less L
        {0.5f, -100.0f, 0, 1, 0.0f},  // a plain window gets it to 0
    };
    for (const auto& c : cases) {
        const std::uint8_t* at = lags;
        std::int32_t left = 4;
        float error = c.error;
        EXPECT_EQ(STRETCH_decide(200, c.stretch, &at, &left, &error), c.result) << c.stretch;
        // Shortening consumes two windows and therefore two lags; the pointer and the count left
        // must move together.
        EXPECT_EQ(at - lags, c.advance);
        EXPECT_EQ(left, 4 - c.advance);
        EXPECT_EQ(error, c.after);
    }
    // Lags stay within the window; an empty table gives plain windows.
    const std::uint8_t* at = lags + 2;
    std::int32_t left = 2;
    float error = 0.0f;
    // Half the window plus the lag would be 100 + 255 = 355, which is cut to the window of 200.
    EXPECT_EQ(STRETCH_decide(200, 2.0f, &at, &left, &error), 200);
    left = 0;
    EXPECT_EQ(STRETCH_decide(200, 2.0f, &at, &left, &error), 0);
}

TEST_F(StretchTest, AStretchOfOneCopiesTheSourceInPlainWindows) {
    TestSoundSource* src = test_source_ramp(0.0f, 1.0f, 0, -1);
    SndStretch* st = chain(src, table(50, 5000, std::vector<std::uint8_t>(60, 30)), 4096);
    // Input is taken in whole windows of 100, so 250 rounds up to 300.
    EXPECT_EQ(STRETCH_needed(st, 250), 300);
    std::vector<float> all;
    const int total = drain(st, &all);
    // 5000 samples need 20 pulls of 256, which is 5120.
    EXPECT_EQ(total, 5120) << "50 windows of 100, then padding of the last pull";
    for (int k = 0; k < 5000; ++k)
        ASSERT_EQ(all[std::size_t(k)], float(k)) << k;
    EXPECT_EQ(st->error, 0.0f);
}

TEST_F(StretchTest, StretchFactorsChangeTheDuration) {
    // Lags of W / 2 reach every factor; lags of 0..89 give 1.5 to 1.95 when
    // lengthening and 0.525 to 0.75 when shortening two windows to one.
    std::vector<std::uint8_t> full(400, 100), varied(400);
    for (std::size_t i = 0; i < varied.size(); ++i)
        varied[i] = std::uint8_t(i * 37 % 90);
    // 1000 and 20000 are about 0.24 and 4.9, yet come out as 0.5 and 2.0, the furthest one window
    // can go.
    const struct {
        std::int32_t factor;
        const std::vector<std::uint8_t>* lags;
        double ratio;
    } cases[] = {{8192, &full, 2.0},    {2048, &full, 0.5}, {6144, &varied, 1.5},
                 {3072, &varied, 0.75}, {1000, &full, 0.5}, {20000, &full, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        // Each case starts a new chain; earlier nodes stay in the heap until it closes.
        head = SNDREF_NULL;
        SndStretch* st =
            chain(test_source_sine(8000.0f, 61.0f, -1), table(100, 40000, *c.lags), c.factor);
        const int total = drain(st);
        // Allows two windows of 200 for the error still open at the end, and one block for the
        // padding.
        EXPECT_NEAR(double(total), c.ratio * 40000.0, 2 * 200.0 + 256);
    }
}

TEST_F(StretchTest, TablesThatCannotWorkAreRefused) {
    auto* st = static_cast<SndStretch*>(SNDHEAP_alloc(sizeof(SndStretch)));
    EXPECT_EQ(STRETCH_init(st, table(0, 100, {1}), table_bytes, -1), -5);
    // Five bytes are one short of the header that precedes the lags.
    EXPECT_EQ(STRETCH_init(st, table(10, 100, {}), 5, -1), -5);
    EXPECT_EQ(STRETCH_init(st, SNDREF_NULL, 100, -1), -5);
    // A negative length counts as nothing: the node ends at once.
    ASSERT_EQ(STRETCH_init(st, table(10, -7, {1, 2}), table_bytes, -1), 0);
    EXPECT_EQ(st->input_left, 0);
    SNDCHAIN_insert(&head, &test_source_constant(1.0f, -1)->head);
    SNDCHAIN_insert(&head, &st->head);
    EXPECT_LT(SNDCHAIN_process(&st->head, 64, work.data(), out.data()), 0);
}

} // namespace
