/*
 * Covers small numeric and text helpers: float to integer conversion, body size factors,
 * single-bit access, four-character codes made from names, and word wrapping. Mostly, fixed inputs
 * are checked against results worked out by hand, with the boundary cases beside the ordinary
 * ones. The word wrap test ends by feeding each returned pointer back in, the way a whole text is
 * laid out.
 */
#include "lib/platform/math/numeric.h"
#include "lib/platform/text/fourcc.h"
#include "lib/platform/text/wordwrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(RoundToInt, TruncatesExceptJustBelowTheNextInteger) {
    struct {
        float x;
        int n;
    } cases[] = {{2.7f, 2},
                 {-2.7f, -2},
                 {2.9999995f, 3},
                 {-2.9999995f, -3},
                 {2.999f, 2},
                 {-0.5f, 0},
                 {0.5f, 0},
                 {0.9999995f, 1},
                 {1.0f, 1},
                 {-1.0f, -1},
                 {0.0f, 0},
                 {-0.0f, 0},
                 {1.5f, 1},
                 {100000.99f, 100000},
                 {16777216.0f, 16777216},
                 {-2147483648.0f, std::numeric_limits<int>::min()}};
    for (const auto& c : cases) {
        EXPECT_EQ(MATH_roundtoint(c.x), c.n) << c.x;
    }
    // Out of range and NaN give the processor's integer indefinite.
    EXPECT_EQ(MATH_roundtoint(3e9f), std::numeric_limits<int>::min());
    // The last table case gives the same value for a valid input, so a caller cannot tell the
    // minimum from a failed conversion.
    EXPECT_EQ(MATH_roundtoint(std::numeric_limits<float>::quiet_NaN()),
              std::numeric_limits<int>::min());
}

TEST(Rating, BodySizeFactors) {
    EXPECT_EQ(MATH_ratingratio(68), 1.0f);
    EXPECT_EQ(MATH_ratingratio(71), 71.0f / 68.0f);
    // A zero first argument is a case of its own: the formula behind the other results would end
    // at the lower bound.
    EXPECT_EQ(MATH_ratingscale(0, 300), 1.0f);
    EXPECT_EQ(MATH_ratingscale(68, 180), 1.0f);
    EXPECT_EQ(MATH_ratingscale(68, 250), 1.2f);
    EXPECT_EQ(MATH_ratingscale(80, 150), 0.8f);
    EXPECT_EQ(MATH_ratingscale(72, 200), 1.0f);
    // The results fit second / (180 + 5 * (first - 68)), held between 0.8 and 1.2: here 200 / 190,
    // while 68 and 250 give 1.39, cut to 1.2.
    EXPECT_FLOAT_EQ(MATH_ratingscale(70, 200), 200.0f / 190.0f);
    EXPECT_EQ(MATH_ratingscale(32, 0), 0.8f); // 0 / 0
}

TEST(Bits, SetAndTest) {
    std::uint32_t w = 0;
    EXPECT_EQ(BITS_set(&w, 3, 1), &w);
    EXPECT_EQ(w, 8u);
    BITS_set(&w, 35, 1); // n & 31
    EXPECT_EQ(w, 8u);
    BITS_set(&w, 31, 1);
    EXPECT_EQ(w, 0x80000008u);
    BITS_set(&w, 3, 2); // anything but exactly 1 clears
    EXPECT_EQ(w, 0x80000000u);
    EXPECT_EQ(BITS_test(w, 31), 1);
    // 63 & 31 = 31, and the answer is 1, not the bit's mask.
    EXPECT_EQ(BITS_test(w, 63), 1);
    EXPECT_EQ(BITS_test(w, 3), 0);
}

std::string fourcc(std::uint32_t id) {
    // The explicit length keeps all four bytes even if one were zero.
    return std::string(reinterpret_cast<const char*>(&id), 4);
}

TEST(FourCC, FromName) {
    EXPECT_EQ(fourcc(FOURCC_fromname(nullptr)), "____");
    EXPECT_EQ(FOURCC_fromname(""), FOURCC_fromname(nullptr));
    // "Init" hashes to 0x001744B3: bytes B3 44 17 00 in memory order.
    // 0xB3 & 63 = 51 'Y'; 'D' stays; 0x17 & 63 = 23 'w'; 0 becomes ' '.
    EXPECT_EQ(fourcc(FOURCC_fromname("Init")), "YDw ");
    EXPECT_EQ(FOURCC_fromname("init"), FOURCC_fromname("INIT")); // case folded
    // Bytes above 127 hash as unsigned.
    EXPECT_NE(FOURCC_fromname("\xe9"), FOURCC_fromname("\x69"));
    // These 64 characters stand in index order for a byte masked with 63: 0 is the blank, 23 'w',
    // 51 'Y'.
    const std::string alphabet = " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    for (const char* name : {"skater", "goalie-body", "ARENA01", "a very long model name"}) {
        for (char c : fourcc(FOURCC_fromname(name))) {
            EXPECT_NE(alphabet.find(c), std::string::npos) << name;
        }
    }
}

TEST(WordWrap, SplitsAtBlanks) {
    // The width does not limit a long first word, so the buffer must hold the longest word and its
    // terminator.
    char line[64];
    const char* text = "abc def ghi";
    EXPECT_EQ(TEXT_wordwrap(line, text, 8), text + 8);
    EXPECT_STREQ(line, "abc def");
    EXPECT_EQ(TEXT_wordwrap(line, text, 3), text + 4);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(TEXT_wordwrap(line, text, 12), text + 11); // fits: all of it
    EXPECT_STREQ(line, "abc def ghi");
    EXPECT_EQ(TEXT_wordwrap(line, text, 11), text + 8); // a line stays below width
    const char* one = "unbreakable";
    EXPECT_EQ(TEXT_wordwrap(line, one, 4), one + 11);
    EXPECT_STREQ(line, "unbreakable");
    const char* longFirst = "extraordinary day";
    EXPECT_EQ(TEXT_wordwrap(line, longFirst, 5), longFirst + 14); // first word always taken
    EXPECT_STREQ(line, "extraordinary");
    // Walking a text line by line.
    std::string joined;
    const char* rest = "the quick brown fox jumps";
    // Each call takes at least one word and finally returns the terminator, which ends the loop.
    while (*rest) {
        rest = TEXT_wordwrap(line, rest, 10);
        EXPECT_LT(std::strlen(line), 10u);
        joined += std::string(line) + "|";
    }
    EXPECT_EQ(joined, "the quick|brown fox|jumps|");
}

} // namespace
