/*
 * Checks the checksum and the packed bit fields on which table records rest. VRDB_bitset stores
 * the low bits of a value at a bit offset, counted from the lowest bit of byte 0, and VRDB_bitget
 * reads them back, zero- or sign-extended by its last argument.
 */
#include "lib/tdb/bits.h"
#include "lib/tdb/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// The result of one call serves as the start value of the next, so data may be summed in pieces.
TEST(Crc, MatchesTheCheckValueAndChains) {
    EXPECT_EQ(VRDB_crc(VRDB_CRCSTART, "123456789", 9), 0x0376E6E7u);
    const std::uint32_t half = VRDB_crc(VRDB_CRCSTART, "1234", 4);
    EXPECT_EQ(VRDB_crc(half, "56789", 5), 0x0376E6E7u);
}

// Every width and sign at every bit offset of a 3-word record, with the
// neighbouring bits left untouched.
TEST(Bits, EveryWidthAndSignRoundTripsAtEveryOffset) {
    // A fixed seed, so that a failure repeats.
    std::mt19937 gen(7);
    for (std::uint32_t width = 1; width <= 32; ++width) {
        for (std::uint32_t offset = 0; offset + width <= 96; ++offset) {
            std::uint8_t rec[12];
            for (auto& b : rec)
                b = static_cast<std::uint8_t>(gen());
            std::uint8_t before[12];
            std::memcpy(before, rec, 12);
            const std::uint32_t value = gen();
            VRDB_bitset(rec, offset, width, value);
            // Width 32 is set apart because shifting a 32-bit value by 32 is undefined.
            const std::uint32_t mask = width == 32 ? ~0u : (1u << width) - 1;
            std::uint32_t u = 0;
            VRDB_bitget(rec, offset, width, &u, false);
            ASSERT_EQ(u, value & mask) << width << "@" << offset;
            std::uint32_t s = 0;
            VRDB_bitget(rec, offset, width, &s, true);
            const bool negative = (value >> (width - 1)) & 1;
            ASSERT_EQ(s, (value & mask) | (negative ? ~mask : 0)) << width << "@" << offset;
            for (std::uint32_t bit = 0; bit < 96; ++bit) {
                if (bit >= offset && bit < offset + width)
                    continue;
                ASSERT_EQ((rec[bit / 8] >> (bit % 8)) & 1, (before[bit / 8] >> (bit % 8)) & 1)
                    << "bit " << bit << " changed by " << width << "@" << offset;
            }
        }
    }
}

TEST(Bits, CasesOfTheFieldRules) {
    std::uint8_t rec[8] = {};
    std::uint32_t v = 0;
    VRDB_bitset(rec, 3, 7, 0x7F);
    VRDB_bitget(rec, 3, 7, &v, true);
    EXPECT_EQ(static_cast<std::int32_t>(v), -1);
    VRDB_bitget(rec, 3, 7, &v, false);
    EXPECT_EQ(v, 127u);
    VRDB_bitset(rec, 40, 8, 300);
    VRDB_bitget(rec, 40, 8, &v, false);
    // 300 does not fit 8 bits; 300 - 256 leaves 44.
    EXPECT_EQ(v, 44u);
    VRDB_bitset(rec, 26, 12, 0xABC); // straddles the first word boundary
    VRDB_bitget(rec, 26, 12, &v, false);
    EXPECT_EQ(v, 0xABCu);
    // Bits 26 to 31 are the top six of byte 3 and take the value's low six, 0x3C; the other six go
    // into the next word.
    EXPECT_EQ(rec[3] >> 2, 0xBC & 0x3F);
}

TEST(Bits, FieldAtTheEndOfTheStorageReadsOnlyItsWord) {
    // Under AddressSanitizer a read of a second word would fault here.
    auto* rec = new std::uint8_t[4]{0xFF, 0xFF, 0xFF, 0x80};
    std::uint32_t v = 0;
    // The field ends exactly where the 4-byte array does; its byte 0x80 has the sign bit set and
    // gives -128.
    VRDB_bitget(rec, 24, 8, &v, true);
    EXPECT_EQ(static_cast<std::int32_t>(v), -128);
    VRDB_bitset(rec, 0, 32, 0x12345678);
    VRDB_bitget(rec, 0, 32, &v, false);
    EXPECT_EQ(v, 0x12345678u);
    delete[] rec;
}
