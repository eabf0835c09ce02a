#include "lib/platform/math/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Random, KnownSequences) {
    MATH_seedrandom(0);
    EXPECT_EQ(MATH_getseed(), 0u);
    EXPECT_EQ(MATH_random(), 0x559A51EDu);
    MATH_random();
    EXPECT_EQ(MATH_random(), 0xE827F7E0u);

    MATH_seedrandom(12345);
    EXPECT_EQ(MATH_getseed(), 12345u);
    EXPECT_EQ(MATH_random(), 0x559B7343u);

    // Reseeding restarts the stream.
    MATH_seedrandom(77);
    const std::uint32_t a = MATH_random(), b = MATH_random();
    MATH_seedrandom(77);
    EXPECT_EQ(MATH_random(), a);
    EXPECT_EQ(MATH_random(), b);
}

// The step counter first wraps after 2^32 - (seed + 0x6FDF3B64) calls and then
// carries one into the next word: with this seed it wraps on the first call,
// and without the carry the second result would end in ...AD.
TEST(Random, CounterWrapCarriesIntoTheNextWord) {
    MATH_seedrandom(0xFFFFFFFFu - 0x6FDF3B64u);
    EXPECT_EQ(MATH_random(), 0xB65EED8Fu);
    EXPECT_EQ(MATH_random(), 0xF9FEC8AEu);
    EXPECT_EQ(MATH_random(), 0x6F52F9CEu);
}

TEST(Random, LinearCongruentialGenerator) {
    // The C runtime's generator: state * 214013 + 2531011, bits 16..30.
    RAND_Seed(1);
    EXPECT_EQ(RAND_Next(), 41);
    EXPECT_EQ(RAND_Next(), 18467);
    EXPECT_EQ(RAND_Next(), 6334);
    RAND_Seed(0);
    EXPECT_EQ(RAND_Next(), 38);
    for (int i = 0; i < 1000; ++i) {
        const int r = RAND_Next();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
    }
}

TEST(Random, PickFromCategory) {
    unsigned char record[8] = {};
    const std::uint16_t count = 7;
    std::memcpy(record + 6, &count, 2);
    // Animation scripts are presentation: the pick draws its generator, and
    // the program-wide one stays as it was.
    RAND_Seed(5);
    const int next = RAND_Next();
    RAND_Seed(5);
    RAND_SeedPresentation(1);
    EXPECT_EQ(MATH_randompick(record), 41 % 7);
    EXPECT_EQ(MATH_randompick(record), 18467 % 7);
    EXPECT_EQ(RAND_Next(), next);
    std::memset(record + 6, 0, 2);
    EXPECT_EQ(MATH_randompick(record), 0); // empty category: no division by zero
}

} // namespace
