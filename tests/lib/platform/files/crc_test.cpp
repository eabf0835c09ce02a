/*
 * Pins CRC32_compute and CRC16_compute to fixed results, so that a change of polynomial, bit order
 * or starting value shows up. The CRC-32 takes no start and gives 0 below four bytes, while the
 * CRC-16 continues from the value its caller passes in.
 */
#include "lib/platform/files/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
std::uint32_t crc32_of(const char* s) {
    return CRC32_compute(s, std::strlen(s));
}
} // namespace

TEST(Crc32, MatchesTheKnownValues) {
    EXPECT_EQ(crc32_of("abcd"), 0x61626364u);
    EXPECT_EQ(crc32_of("abcdefgh"), 0x582A5423u);
    EXPECT_EQ(crc32_of("123456789"), 0x74527081u);
}

TEST(Crc32, ShortInputsAreZero) {
    EXPECT_EQ(CRC32_compute("abc", 3), 0u);
    EXPECT_EQ(CRC32_compute("", 0), 0u);
    EXPECT_EQ(CRC32_compute(nullptr, 0), 0u);
}

TEST(Crc32, FourBytesGiveTheirBigEndianValue) {
    const unsigned char bytes[4] = {0xFF, 0x00, 0x80, 0x01};
    EXPECT_EQ(CRC32_compute(bytes, 4), 0xFF008001u);
}

TEST(Crc16, MatchesTheReflectedA001Check) {
    // Initial 0 is the ARC check value, initial 0xFFFF the MODBUS one.
    EXPECT_EQ(CRC16_compute("123456789", 9, 0), 0xBB3D);
    EXPECT_EQ(CRC16_compute("123456789", 9, 0xFFFF), 0x4B37);
    EXPECT_EQ(CRC16_compute("", 0, 0x1234), 0x1234);
}

TEST(Crc16, ChainsAcrossPieces) {
    const char* s = "hockey night";
    std::uint16_t whole = CRC16_compute(s, 12, 0x5A5A);
    std::uint16_t part = CRC16_compute(s, 5, 0x5A5A);
    // The result for the first 5 bytes is the start for the other 7.
    EXPECT_EQ(CRC16_compute(s + 5, 7, part), whole);
}
