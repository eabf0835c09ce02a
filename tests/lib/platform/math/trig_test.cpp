#include "lib/platform/math/trig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Error of f against a double reference, in units of the last place of the
// float nearest the reference.
double ulpError(float f, double ref) {
    if (std::isnan(ref)) {
        return std::isnan(f) ? 0 : 1e9;
    }
    const float r = std::fabs(static_cast<float>(ref));
    double ulp = std::nextafter(r, std::numeric_limits<float>::infinity()) - r;
    if (r == 0) {
        ulp = std::numeric_limits<float>::denorm_min();
    }
    return std::fabs(f - ref) / ulp;
}

struct Sweep {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 16);
    }
    // A finite float of any magnitude and sign.
    float anyFinite() {
        for (;;) {
            const std::uint32_t b = next();
            if (((b >> 23) & 0xFF) != 0xFF) {
                return std::bit_cast<float>(b);
            }
        }
    }
};

// The largest error of each function over a dense sweep: a fine grid over the
// angles the game uses and random floats over the whole range (large
// arguments exercise the exact reduction).
TEST(Trig, LargestErrorAgainstDoubleIsWithinOneUlp) {
    double worst[6] = {};
    Sweep rng;
    const int grid = 300000;
    for (int i = 0; i <= 2 * grid; ++i) {
        float x;
        if (i <= grid) {
            x = static_cast<float>(-40.0 + 80.0 * i / grid);
        } else {
            x = rng.anyFinite();
        }
        const double xd = x;
        worst[0] = std::max(worst[0], ulpError(MATH_sin(x), std::sin(xd)));
        worst[1] = std::max(worst[1], ulpError(MATH_cos(x), std::cos(xd)));
        worst[2] = std::max(worst[2], ulpError(MATH_tan(x), std::tan(xd)));
        float s, c;
        MATH_sincos(x, &s, &c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint32_t>(MATH_sin(x)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(MATH_cos(x)));
        // y over many magnitudes against x over the grid and the whole range.
        const float y =
            static_cast<float>(std::ldexp(static_cast<double>(rng.next()) / 4294967296.0 - 0.5,
                                          static_cast<int>(rng.next() % 80) - 40));
        worst[3] = std::max(worst[3], ulpError(MATH_atan2(y, x), std::atan2(double(y), xd)));
        const float u = static_cast<float>(-1.0 + 2.0 * (i % (grid + 1)) / grid);
        worst[4] = std::max(worst[4], ulpError(MATH_asin(u), std::asin(double(u))));
        worst[5] = std::max(worst[5], ulpError(MATH_acos(u), std::acos(double(u))));
    }
    const char* names[6] = {"sin", "cos", "tan", "atan2", "asin", "acos"};
    for (int f = 0; f < 6; ++f) {
        EXPECT_LE(worst[f], 1.0) << names[f];
        RecordProperty(names[f], std::to_string(worst[f]));
    }
}

// sin, cos, asin, acos and atan2 round correctly over the same kind of sweep:
// the float nearest a long double reference (64-bit significand, so its own
// rounding to float decides wrongly only where the exact value lies within
// 2^-40 of a half unit).
TEST(Trig, SinCosArcsAtan2RoundCorrectly) {
    Sweep rng;
    const int grid = 300000;
    int wrong[5] = {};
    float first[5] = {};
    const auto check = [&](int f, float got, long double ref) {
        if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(float(ref)) &&
            wrong[f]++ == 0) {
            first[f] = got;
        }
    };
    for (int i = 0; i <= 2 * grid; ++i) {
        const float x = i <= grid ? static_cast<float>(-40.0 + 80.0 * i / grid) : rng.anyFinite();
        check(0, MATH_sin(x), sinl(x));
        check(1, MATH_cos(x), cosl(x));
        const float u = static_cast<float>(-1.0 + 2.0 * (i % (grid + 1)) / grid);
        check(2, MATH_asin(u), asinl(u));
        check(3, MATH_acos(u), acosl(u));
        // Rink-sized offsets on the grid; any two finite floats beyond it.
        const float y =
            i <= grid ? static_cast<float>(int(rng.next() % 8001) - 4000) * 0.37f : rng.anyFinite();
        const float x2 = i <= grid ? x * 100.0f : rng.anyFinite();
        check(4, MATH_atan2(y, x2), atan2l(y, x2));
        check(4, MATH_atan2(x2, y), atan2l(x2, y));
    }
    const char* names[5] = {"sin", "cos", "asin", "acos", "atan2"};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(wrong[f], 0) << names[f] << ", first result " << first[f];
    }
}

// Exact results: a change of implementation that moves any of these changes
// what the simulation computes.
TEST(Trig, PinnedResults) {
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        float got;
        std::uint32_t bits;
    } cases[] = {
        {"sin 1", MATH_sin(1.0f), 0x3f576aa4},
        {"cos 1", MATH_cos(1.0f), 0x3f0a5140},
        {"sin pi", MATH_sin(pi), 0xb3bbbd2e},
        {"cos pi/2", MATH_cos(pi / 2), 0xb33bbd2e},
        {"sin 1e6", MATH_sin(1e6f), 0xbeb33259},
        {"cos 3e38", MATH_cos(3e38f), 0xbef7f57c},
        {"tan 1", MATH_tan(1.0f), 0x3fc75923},
        {"tan near pole", MATH_tan(1.5707963f), 0x4b4a1bda},
        {"atan2 1 1", MATH_atan2(1, 1), 0x3f490fdb},
        {"atan2 0 -1", MATH_atan2(0, -1), 0x40490fdb},
        {"atan2 1 0", MATH_atan2(1, 0), 0x3fc90fdb},
        {"atan2 -1 -1", MATH_atan2(-1, -1), 0xc016cbe4},
        {"atan2 3 4", MATH_atan2(3, 4), 0x3f24bc7d},
        {"asin .5", MATH_asin(0.5f), 0x3f060a92},
        {"acos -.5", MATH_acos(-0.5f), 0x40060a92},
        {"asin 1", MATH_asin(1.0f), 0x3fc90fdb},
        {"acos 1", MATH_acos(1.0f), 0x00000000},
        {"acos .1", MATH_acos(0.1f), 0x3fbc3d91},
        // Exact values within 2^-22 of a last-place unit from a rounding boundary,
        // which a coarser polynomial rounds the other way.
        {"sin hard", MATH_sin(0x1.3e42p+1f), 0x3f1bfc6f},
        {"sin hard 456", MATH_sin(0x1.c847eap+8f), 0xbf2e7ee5},
        {"cos hard 2^26", MATH_cos(0x1.2b533ep+26f), 0x3f347696},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.got), c.bits) << c.what;
    }
}

TEST(Trig, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(MATH_sin(inf)));
    EXPECT_TRUE(std::isnan(MATH_cos(-inf)));
    EXPECT_TRUE(std::isnan(MATH_tan(nan)));
    EXPECT_TRUE(std::isnan(MATH_asin(1.0000001f)));
    EXPECT_TRUE(std::isnan(MATH_acos(-2.0f)));
    EXPECT_TRUE(std::isnan(MATH_atan2(nan, 1)));
    EXPECT_TRUE(std::signbit(MATH_sin(-0.0f)));
    EXPECT_EQ(MATH_cos(0.0f), 1.0f);
    // Signed zeros and infinities follow IEEE atan2.
    EXPECT_EQ(MATH_atan2(0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(MATH_atan2(-0.0f, 1.0f)));
    EXPECT_EQ(MATH_atan2(0.0f, -0.0f), MATH_atan2(0, -1));
    EXPECT_EQ(MATH_atan2(-0.0f, -1.0f), -MATH_atan2(0, -1));
    EXPECT_EQ(MATH_atan2(inf, inf), MATH_atan2(1, 1));
    EXPECT_EQ(MATH_atan2(1, -inf), MATH_atan2(0, -1));
    EXPECT_EQ(MATH_atan2(-inf, 3), -MATH_atan2(1, 0));
    EXPECT_EQ(MATH_sqrt(2.0f), std::sqrt(2.0f));
    EXPECT_EQ(MATH_length2d(3, 4), 5.0f);
}

} // namespace
