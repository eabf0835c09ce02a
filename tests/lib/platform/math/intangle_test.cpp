/*
 * Checks integer-angle trigonometry in which a full turn is 1024 units and sine and cosine are
 * fixed point with 65536 as 1.0. The arctangent is tried on axis, diagonal and extreme inputs,
 * then swept round the circle against std::atan2. The sine is compared with std::sin and then
 * serves as the reference for the cosine and the combined call.
 */
#include "lib/platform/math/intangle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

TEST(IntAngle, Atan2Cases) {
    struct {
        int y, x, angle;
    } cases[] = {{0, 100, 0},       {100, 0, 256},   {0, -100, 512},       {-100, 0, -256},
                 {0, 0, 128},       {100, 100, 128}, {-100, -100, -384},   {100, -100, 384},
                 {-100, 100, -128}, {1, 1000000, 0}, {INT32_MIN, 0, -256}, {0, INT32_MIN, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(MATH_atan2i(c.y, c.x), c.angle) << c.y << ", " << c.x;
    }
}

// Within one unit of the exact angle, over small and large coordinates (the
// large ones take the 64-bit division).
TEST(IntAngle, Atan2WithinOneUnit) {
    const int scales[] = {1, 1000, 9000000, 2000000000};
    for (int scale : scales) {
        for (int k = 0; k < 2000; ++k) {
            const double phi = 2 * kPi * k / 2000;
            const int x = static_cast<int>(std::lround(scale * std::cos(phi) * 0.99));
            const int y = static_cast<int>(std::lround(scale * std::sin(phi) * 0.99));
            if (x == 0 && y == 0) {
                continue;
            }
            const int got = MATH_atan2i(y, x);
            EXPECT_GE(got, -512);
            EXPECT_LE(got, 512);
            // The reference comes from the rounded coordinates, not from phi: at scale 1, k = 100
            // (18 degrees) becomes the point (1, 0), whose angle is 0.
            double exact = std::atan2(double(y), double(x)) * 512 / kPi;
            double diff = std::fabs(got - exact);
            // -512 and 512 are the same direction, so a raw difference of 1024 counts as 0.
            diff = std::min(diff, 1024 - diff);
            EXPECT_LE(diff, 1.0) << y << ", " << x;
        }
    }
}

TEST(IntAngle, SineTable) {
    EXPECT_EQ(MATH_isin(0), 0);
    EXPECT_EQ(MATH_isin(256), 65536);
    EXPECT_EQ(MATH_isin(512), 0);
    EXPECT_EQ(MATH_isin(768), -65536);
    // 0.70710678 * 65536 is 46340.95, cut to 46340.
    EXPECT_EQ(MATH_isin(128), 46340);
    EXPECT_EQ(MATH_icos(0), 65536);
    for (int a = -2048; a < 2048; ++a) {
        const double exact = std::sin(a * 2 * kPi / 1024) * 65536;
        EXPECT_LE(std::fabs(MATH_isin(a) - exact), 1.0) << a;
        EXPECT_EQ(MATH_isin(a + 1024), MATH_isin(a)) << a;
        EXPECT_EQ(MATH_icos(a), MATH_isin(a + 256)) << a;
        int s, c;
        MATH_isincos(a, &s, &c);
        EXPECT_EQ(s, MATH_isin(a)) << a;
        EXPECT_EQ(c, MATH_icos(a)) << a;
    }
    // The quarter wave truncates toward zero.
    for (int i = 0; i <= 256; ++i) {
        EXPECT_EQ(MATH_isin(i), static_cast<int>(std::sin(i * 2 * kPi / 1024) * 65536)) << i;
    }
}

} // namespace
