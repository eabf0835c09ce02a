/*
 * Checks how speech lines get picked and how tables and banks are registered, using byte images
 * built by hand. The scheduler's state is shared by the whole process, so each test begins by
 * seeding it or by calling SPEECH_init, and the registry tests end with SPEECH_shutdown.
 * Registration writes into the caller's bytes, so the tests read results back from their own
 * vectors, which must outlive the registration.
 */
#include "lib/sound/speech.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

TEST(SpeechScheduler, GeneratorAndDataRateAnchors) {
    SPEECH_seedrand(0);
    // Exact values pin the generator down: a change to its arithmetic would alter every later pick
    // for a given seed.
    const std::uint32_t plain[] = {1436176877u, 659466229u, 3894933472u, 1991661106u};
    for (std::uint32_t v : plain)
        EXPECT_EQ(SPEECH_rand(), v);
    SPEECH_resetpicks(1); // seed 65537
    const std::uint32_t game1[] = {1436570099u, 660842506u, 3898603544u, 1999918768u};
    for (std::uint32_t v : game1)
        EXPECT_EQ(SPEECH_rand(), v);
    // With a last argument of 0 the rate is 22050 * 2 = 44100 bytes a second; 1 gives a tenth of
    // that and 2 gives two sevenths.
    EXPECT_EQ(SPEECH_datarate(22050, 16, 1), 4410);
    EXPECT_EQ(SPEECH_datarate(22050, 16, 0), 44100);
    EXPECT_EQ(SPEECH_datarate(22050, 16, 2), 12600);
    // The first argument fills the top byte, the second the byte below it and the third the low 16
    // bits.
    EXPECT_EQ(SPEECH_makeid(4, 4, 0x8005), 0x04048005u);
    EXPECT_EQ(SPEECH_makeid(1, 0x1FF, 0x12345), 0x01FF2345u) << "index and key are masked";
}

TEST(SpeechScheduler, KeyedPicksAvoidTheRecentValuesOfTheirKey) {
    SPEECH_resetpicks(7);
    // With one candidate there is nothing else to choose, so 0 may repeat without end.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(SPEECH_pick(1, 3), 0);
    // n 2 and 3 avoid only the last value picked under the key.
    for (int n : {2, 3}) {
        // For n 2 this rule forces the picks to alternate strictly between 0 and 1.
        std::int32_t last = SPEECH_pick(n, 5);
        for (int i = 0; i < 50; ++i) {
            const std::int32_t v = SPEECH_pick(n, 5);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            EXPECT_NE(v, last) << "n " << n << " pick " << i;
            last = v;
        }
    }
    // n 20 avoids the last ten under its key; another key does not count.
    std::vector<std::int32_t> seq;
    for (int i = 0; i < 60; ++i) {
        seq.push_back(SPEECH_pick(20, 9));
        // Picks under a second key are mixed in: a history of ten shared by both keys would
        // remember only five of key 9's values and let older ones repeat.
        SPEECH_pick(20, 10);
    }
    for (std::size_t i = 10; i < seq.size(); ++i) {
        const std::set<std::int32_t> recent(seq.begin() + std::ptrdiff_t(i - 10),
                                            seq.begin() + std::ptrdiff_t(i));
        EXPECT_EQ(recent.count(seq[i]), 0u) << "pick " << i;
    }
}

// A table of n entries without attributes, partitioned when parts > 0, with
// a recent ring of two.
std::vector<std::uint8_t> Table(std::uint8_t n, std::uint8_t parts) {
    // Twelve header bytes come first, then two per entry, padded to a multiple of 4. A partitioned
    // table adds its part count and one bit per entry, rounded up to bytes: ten entries in three
    // parts put the count at byte 32 and the bits at 33 and 34.
    std::vector<std::uint8_t> t(12 + 2 * n, 0);
    t[4] = parts ? 0x80 : 0;
    t[5] = n;
    t[6] = 2;
    t[10] = t[11] = 0xFF;
    while (t.size() % 4)
        t.push_back(0);
    if (parts) {
        t.push_back(parts);
        t.resize(t.size() + (n + 7) / 8, 0);
    }
    // The ring closes the image: a leading byte that is 0 while unused, then two places holding
    // 255.
    t.push_back(0);
    t.push_back(255);
    t.push_back(255);
    return t;
}

std::vector<int> Available(const std::vector<std::uint8_t>& t, int n) {
    // This repeats the padding sum from Table and then skips the part count, so it fits only
    // partitioned tables. Bits run from the lowest up: entry 9 is bit 1 of the second byte.
    const std::size_t at = (12 + 2 * std::size_t(n) + 3) & ~std::size_t(3);
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        if (t[at + 1 + std::size_t(i) / 8] & (1u << (i % 8)))
            v.push_back(i);
    return v;
}

TEST(SpeechScheduler, TablesTakeTheirGameSlice) {
    SPEECH_init(nullptr, 4, 4410);
    std::uint8_t* array[3];
    SPEECH_settablearray(3, array);
    std::vector<std::uint8_t> sliced = Table(10, 3), plain = Table(4, 0), used = Table(4, 0);
    used[used.size() - 3] = 1; // a ring already written
    EXPECT_EQ(SPEECH_addtable(sliced.data(), sliced.size()), 0);
    EXPECT_EQ(Available(sliced, 10), (std::vector<int>{3, 4, 5})) << "seed 4 of 3 parts: slice 1";
    EXPECT_EQ(SPEECH_addtable(used.data(), used.size()), -1);
    // The refused table used up no index, so this one gets 1.
    EXPECT_EQ(SPEECH_addtable(plain.data(), plain.size()), 1);
    EXPECT_EQ(SPEECH_gettable(1), plain.data());
    // 5 modulo 3 selects slice 2. Slices hold 10 / 3 = 3 entries and the last also takes the
    // remainder, hence 6 to 9.
    EXPECT_EQ(SPEECH_setgameseed(5), 3);
    EXPECT_EQ(Available(sliced, 10), (std::vector<int>{6, 7, 8, 9})) << "a new seed clears first";
    SPEECH_blockgameslice(sliced.data());
    EXPECT_EQ(Available(sliced, 10), (std::vector<int>{6, 7, 8, 9}));
    std::vector<std::uint8_t> last = Table(1, 0);
    EXPECT_EQ(SPEECH_addtable(last.data(), last.size() - 1), -1) << "larger than its size";
    EXPECT_EQ(SPEECH_addtable(last.data(), last.size()), 2);
    std::vector<std::uint8_t> more = Table(1, 0);
    EXPECT_EQ(SPEECH_addtable(more.data(), more.size()), -1) << "full";
    SPEECH_shutdown();
    EXPECT_EQ(SPEECH_gettable(0), nullptr);
}

TEST(SpeechScheduler, TheRegistryRefusesBadAndRepeatedBanks) {
    SPEECH_init(nullptr, 0, 4410);
    // Format 3, 12; index 4, bank 4; no lines, two variables set.
    auto bank = [](std::uint8_t index, std::uint8_t number) {
        std::vector<std::uint8_t> b(28, 0);
        b[0] = 3;
        b[1] = 12;
        b[8] = index;
        b[9] = number;
        b[18] = 2;
        b[24] = 7;
        b[25] = 8;
        return b;
    };
    std::vector<std::uint8_t> a = bank(4, 4), same = bank(4, 4), other = bank(5, 4),
                              bad = bank(1, 1);
    bad[1] = 11;
    EXPECT_EQ(SPEECH_registerbank(a.data(), 1, a.size()), 1);
    EXPECT_EQ(a[24], 255) << "the channel's variables are reset";
    EXPECT_EQ(SPEECH_registerbank(bad.data(), 1, bad.size()), 0);
    // The bank itself is well formed; channel 8 is what gets it refused.
    EXPECT_EQ(SPEECH_registerbank(other.data(), 8, other.size()), 0);
    a[24] = 9;
    EXPECT_EQ(SPEECH_registerbank(same.data(), 1, same.size()), 0);
    // The repeat came from another vector, yet the byte in a changed: the registry still refers to
    // the bank registered first.
    EXPECT_EQ(a[24], 255) << "a refused repeat still resets the channel";
    std::vector<std::vector<std::uint8_t>> banks;
    for (std::uint8_t i = 10; i < 18; ++i)
        banks.push_back(bank(i, 0));
    int stored = 0;
    for (auto& b : banks)
        stored += SPEECH_registerbank(b.data(), 2, b.size());
    // One place is already taken by a on channel 1, so of these eight banks on channel 2 the last
    // finds no room.
    EXPECT_EQ(stored, 7) << "eight entries in all";
    std::int32_t index = 0, number = 0;
    // The ids are read from the bank's own bytes, so this works for a bank that was never
    // registered.
    SPEECH_getbankids(other.data(), &index, &number);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(number, 4);
    SPEECH_shutdown();
}

} // namespace
