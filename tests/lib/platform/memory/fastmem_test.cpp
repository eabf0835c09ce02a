/*
 * Checks copies, fills, clears and overlapping moves byte by byte against the C library or a small
 * model, once for each code variant. The fixture forces a variant by replacing the global
 * processor flags, and the copy and move tests also cap the vector width, so both settings are
 * shared state that has to be put back after a test. Buffers are prefilled with 0xEE and are
 * larger than the range worked on, so a write outside the range shows up as a changed guard byte.
 */
#include "lib/platform/memory/fastmem.h"

#include "lib/platform/core/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets at most one flag, so the variant choice has no second candidate to prefer. FASTMEM_PLAIN
// matches none of the comparisons and leaves all three flags zero.
CpuFlags flags_for(FastmemVariant v) {
    CpuFlags f{};
    f.mmx = v == FASTMEM_MMX;
    f.sse = v == FASTMEM_SSE;
    f.movnt = v == FASTMEM_MOVNT;
    return f;
}

constexpr FastmemVariant kVariants[] = {FASTMEM_PLAIN, FASTMEM_MMX, FASTMEM_SSE, FASTMEM_MOVNT};

// Big enough for the non-temporal main loops.
constexpr std::size_t kLarge = (8 << 20) + 77;

class Fastmem : public ::testing::TestWithParam<FastmemVariant> {
protected:
    void SetUp() override {
        // Saved before anything is changed, because TearDown runs even when the assertion below
        // fails and would otherwise write back a zeroed set of flags.
        saved_ = CPU_flags();
        CpuFlags f = flags_for(GetParam());
        CPU_setflags(f);
        // Without this check a wrong choice of variant would go unnoticed: the results are the
        // same bytes whichever path produced them. A fatal failure here also skips the test body.
        ASSERT_EQ(FASTMEM_variant(FASTMEM_COPY, f), GetParam());
    }
    void TearDown() override {
        CPU_setflags(saved_);
        // A failed ASSERT can leave a width loop early with 16 or 32 still in force, which would
        // narrow the tests that follow.
        FASTMEM_limitwidth(64);
    }
    CpuFlags saved_{};
};

// Copies take other paths with narrower vector registers; the processor's
// own width is the last one run.
constexpr int kWidths[] = {16, 32, 64};

// The factor 131 is odd, so the bytes do not repeat within 256 positions, and the i >> 8 term
// shifts each following page. For example noise(0) is 7 and noise(256) is 8, so data copied from
// exactly 256 bytes away is still noticed.
std::uint8_t noise(std::size_t i) {
    return static_cast<std::uint8_t>(i * 131 + (i >> 8) + 7);
}

// Byte that a fill of [begin, end) puts at address a: the pattern byte when
// the aligned word is whole, the low half's byte when the aligned pair is,
// otherwise the low byte.
std::uint8_t expected_fill(std::uintptr_t a, std::uintptr_t begin, std::uintptr_t end,
                           std::uint32_t pattern) {
    // With pattern 0x44332211 and the range [2, 9): addresses 2 and 3 form a whole pair and get 11
    // 22, 4 to 7 form a whole word and get 11 22 33 44, and 8 stands alone and gets 11. The word
    // test has to come first, since a whole word also contains whole pairs.
    std::uintptr_t w = a & ~std::uintptr_t{3}, h = a & ~std::uintptr_t{1};
    if (w >= begin && w + 4 <= end)
        return static_cast<std::uint8_t>(pattern >> (8 * (a & 3)));
    if (h >= begin && h + 2 <= end)
        return static_cast<std::uint8_t>(pattern >> (8 * (a & 1)));
    return static_cast<std::uint8_t>(pattern);
}

} // namespace

TEST(FastmemVariant, FollowsTheProcessorFlags) {
    struct Case {
        int mmx, sse, movnt;
        FastmemVariant copy_set, clear;
    };
    // The rows with both sse and movnt set, or only one of them, pin the precedence: movnt wins
    // for copies and fills, while a clear prefers sse and takes movnt only when sse is absent.
    const Case cases[] = {
        {0, 0, 0, FASTMEM_PLAIN, FASTMEM_PLAIN}, {1, 0, 0, FASTMEM_MMX, FASTMEM_MMX},
        {1, 1, 1, FASTMEM_MOVNT, FASTMEM_SSE},   {1, 0, 1, FASTMEM_MOVNT, FASTMEM_MOVNT},
        {1, 1, 0, FASTMEM_SSE, FASTMEM_SSE},
    };
    for (const Case& c : cases) {
        CpuFlags f{};
        f.mmx = c.mmx;
        f.sse = c.sse;
        f.movnt = c.movnt;
        SCOPED_TRACE(testing::Message() << c.mmx << c.sse << c.movnt);
        EXPECT_EQ(FASTMEM_variant(FASTMEM_COPY, f), c.copy_set);
        EXPECT_EQ(FASTMEM_variant(FASTMEM_SET, f), c.copy_set);
        EXPECT_EQ(FASTMEM_variant(FASTMEM_CLEAR, f), c.clear);
    }
}

TEST_P(Fastmem, CopiesEveryAlignmentAndLength) {
    // The lengths run one by one up to 70 and then in steps of 13, ending at 252. With the largest
    // offset of 15 the last byte touched is at 266, which leaves guard bytes in the 300-byte
    // buffer.
    std::vector<std::uint8_t> src(300), dst(300);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = noise(i);
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        FASTMEM_limitwidth(width);
        for (std::size_t so = 0; so < 16; ++so)
            for (std::size_t doff = 0; doff < 16; ++doff)
                for (std::size_t n = 0; n < 260; n += (n < 70 ? 1 : 13)) {
                    std::fill(dst.begin(), dst.end(), 0xEE);
                    FASTMEM_copy(dst.data() + doff, src.data() + so, n);
                    ASSERT_EQ(std::memcmp(dst.data() + doff, src.data() + so, n), 0)
                        << so << " " << doff << " " << n;
                    // For n = 0 the memcmp passes trivially, and this loop is the real check: no
                    // byte may have changed.
                    for (std::size_t i = 0; i < dst.size(); ++i) {
                        if (i < doff || i >= doff + n) {
                            ASSERT_EQ(dst[i], 0xEE) << "wrote outside at " << i;
                        }
                    }
                }
    }
}

// Between the short copies and the aligned rounds: lengths either side of
// whole rounds of four 32- and 64-byte registers, where the loop and the
// preloaded tail meet.
TEST_P(Fastmem, CopiesMiddleLengthsAtRoundBoundaries) {
    // The longest copy, 4095 bytes at offset 63, ends at 4158, so guard bytes remain behind it.
    // Rounds of four registers are 128 or 256 bytes, hence lengths such as 383 to 385 around three
    // rounds of 128.
    std::vector<std::uint8_t> src(4200), dst(4200);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = noise(i);
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        FASTMEM_limitwidth(width);
        for (std::size_t n : {257, 300, 383, 384, 385, 511, 512, 513, 767, 768, 769, 1000, 1023,
                              1024, 1025, 2047, 2049, 3071, 4095})
            for (std::size_t so : {0, 1, 31})
                for (std::size_t doff : {0, 5, 63}) {
                    std::fill(dst.begin(), dst.end(), 0xEE);
                    FASTMEM_copy(dst.data() + doff, src.data() + so, n);
                    ASSERT_EQ(std::memcmp(dst.data() + doff, src.data() + so, n), 0)
                        << so << " " << doff << " " << n;
                    for (std::size_t i = 0; i < dst.size(); ++i) {
                        if (i < doff || i >= doff + n) {
                            ASSERT_EQ(dst[i], 0xEE) << "wrote outside at " << i << ", " << n;
                        }
                    }
                }
    }
}

// Sizes either side of where the cached, string and streaming copies take over.
TEST_P(Fastmem, CopiesLargeBlocks) {
    for (int width : kWidths)
        for (std::size_t n : {std::size_t{4097}, std::size_t{8191}, std::size_t{8192 + 77},
                              std::size_t{26 * 1024 - 1}, std::size_t{26 * 1024 + 5},
                              std::size_t{300000}, kLarge}) {
            SCOPED_TRACE(width);
            FASTMEM_limitwidth(width);
            std::vector<std::uint8_t> src(n + 16), dst(n + 16, 0xEE);
            for (std::size_t i = 0; i < src.size(); ++i)
                src[i] = noise(i);
            // Source and destination offsets differ, so the two are never equally aligned and
            // aligning one leaves the other unaligned. Only the two bytes next to the destination
            // range are checked as guards.
            FASTMEM_copy(dst.data() + 3, src.data() + 5, n);
            EXPECT_EQ(std::memcmp(dst.data() + 3, src.data() + 5, n), 0) << n;
            EXPECT_EQ(dst[2], 0xEE) << n;
            EXPECT_EQ(dst[n + 3], 0xEE) << n;
        }
}

TEST_P(Fastmem, FillsWithThePatternAndItsLowPartsAtTheEnds) {
    std::vector<std::uint8_t> buf(200);
    const std::uint32_t pattern = 0x44332211;
    for (std::size_t off = 0; off < 16; ++off)
        for (std::size_t n = 0; n < 150; ++n) {
            std::fill(buf.begin(), buf.end(), 0xEE);
            FASTMEM_set(buf.data() + off, pattern, n);
            // The expected bytes depend on the absolute address and not on the offset in the
            // buffer, because word and pair boundaries are those of memory. The range is therefore
            // turned into addresses first.
            auto begin = reinterpret_cast<std::uintptr_t>(buf.data() + off);
            for (std::size_t i = 0; i < buf.size(); ++i) {
                auto a = reinterpret_cast<std::uintptr_t>(buf.data() + i);
                std::uint8_t want =
                    (i >= off && i < off + n) ? expected_fill(a, begin, begin + n, pattern) : 0xEE;
                ASSERT_EQ(buf[i], want) << "offset " << off << " count " << n << " at " << i;
            }
        }
}

TEST_P(Fastmem, FillsAndClearsALargeBlock) {
    std::vector<std::uint8_t> buf(kLarge + 8, 0xEE);
    // All four pattern bytes are equal, so the rules for the ends do not matter here. The fill
    // covers indexes 1 to kLarge, leaving index 0 and kLarge + 1 as guards.
    FASTMEM_set(buf.data() + 1, 0xA5A5A5A5, kLarge);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(buf[kLarge + 1], 0xEE);
    EXPECT_TRUE(std::all_of(buf.begin() + 1, buf.begin() + 1 + kLarge,
                            [](std::uint8_t b) { return b == 0xA5; }));
    // The clear covers indexes 2 to kLarge - 1, one byte less at either end than the fill, so the
    // 0xA5 bytes left at 1 and kLarge serve as its guards.
    FASTMEM_clear(buf.data() + 2, kLarge - 2);
    EXPECT_EQ(buf[1], 0xA5);
    EXPECT_EQ(buf[kLarge], 0xA5);
    EXPECT_TRUE(
        std::all_of(buf.begin() + 2, buf.begin() + kLarge, [](std::uint8_t b) { return b == 0; }));
}

TEST_P(Fastmem, FillsThirteenBytesFromAnOddAddress) {
    // The alignment fixes the split: one odd byte at 3, then three whole words from 4 to 15,
    // ending exactly on a 16-byte boundary with no tail.
    alignas(16) std::uint8_t buf[32];
    std::memset(buf, 0xEE, sizeof buf);
    FASTMEM_set(buf + 3, 0x01010101, 13);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(buf[i], (i >= 3 && i < 16) ? 0x01 : 0xEE) << i;
}

TEST_P(Fastmem, MovesOverlappingBlocksBothWays) {
    for (int width : kWidths)
        for (std::size_t n : {std::size_t{1}, std::size_t{37}, std::size_t{100}, std::size_t{200},
                              std::size_t{300}, kLarge}) {
            // Overlapping blocks past the short copies take one path at any width.
            if (n > 256 && width != 64)
                continue;
            SCOPED_TRACE(width);
            FASTMEM_limitwidth(width);
            for (std::ptrdiff_t shift : {1, 5, 32, -1, -7, -32}) {
                // The 64 spare bytes are just enough: source at 32 and shift 32 put the
                // destination at 64, ending at the last byte, while shift -32 starts it at 0.
                std::vector<std::uint8_t> buf(n + 64), want;
                for (std::size_t i = 0; i < buf.size(); ++i)
                    buf[i] = noise(i);
                want = buf;
                std::size_t from = 32, to = static_cast<std::size_t>(32 + shift);
                // A positive shift puts the destination above the source, where copying upwards
                // would overwrite source bytes not yet read; a negative shift is the reverse case.
                // Comparing whole buffers afterwards also covers the bytes around the block.
                std::memmove(want.data() + to, want.data() + from, n);
                FASTMEM_move(buf.data() + to, buf.data() + from, n);
                ASSERT_TRUE(buf == want) << "count " << n << " shift " << shift;
            }
        }
}

namespace {
std::string variant_name(const ::testing::TestParamInfo<FastmemVariant>& info) {
    // Indexed by the enum value, so the order here has to follow the values of FastmemVariant. The
    // strings become part of the test names, which gtest limits to letters, digits and
    // underscores.
    static const char* const names[] = {"Plain", "Mmx", "Sse", "Movnt"};
    return names[info.param];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(AllVariants, Fastmem, ::testing::ValuesIn(kVariants), variant_name);
