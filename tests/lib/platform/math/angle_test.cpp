#include "lib/platform/math/angle.h"

#include <gtest/gtest.h>

namespace {

const float kTwoPi = kAngleTwoPi;

TEST(Angle, WrapCases) {
    EXPECT_EQ(kTwoPi, 6.2831855f);
    EXPECT_EQ(CAngle::Wrap(7.0f), 7.0f - kTwoPi);
    EXPECT_EQ(CAngle::Wrap(-1.0f), kTwoPi - 1.0f);
    EXPECT_NEAR(CAngle::Wrap(-7.0f), 4 * kAnglePi - 7.0f, 1e-6f);
    EXPECT_NEAR(CAngle::Wrap(100.0f), 100.0f - 15 * kTwoPi, 2e-5f);
    EXPECT_EQ(CAngle(kTwoPi).value, 0.0f);
    EXPECT_EQ(CAngle(0.0f).value, 0.0f);
    EXPECT_EQ(CAngle(3.0f).value, 3.0f);
    EXPECT_EQ(CAngle::Normalize(-kAnglePi), kAnglePi);
    // Just below zero the sum rounds to 2pi itself, which must not be kept.
    EXPECT_EQ(CAngle(-1e-9f).value, 0.0f);
    EXPECT_EQ(CAngle::Negate(CAngle(1e-9f)).value, 0.0f);
    // Every result lies in [0, 2pi).
    for (float x = -50.0f; x < 50.0f; x += 0.0137f) {
        const float a = CAngle(x).value;
        EXPECT_TRUE(a >= 0 && a < kTwoPi) << x;
    }
}

TEST(Angle, DegreesAndArithmeticWrap) {
    EXPECT_EQ(CAngle::FromDegrees(90).value, 90 * kAngleDegree);
    EXPECT_NEAR(CAngle::FromDegrees(-90).value, 3 * kAnglePi / 2, 1e-6f);
    EXPECT_NEAR(CAngle::FromDegreesF(450.0f).value, kAnglePi / 2, 1e-5f);
    const CAngle a(6.0f), b(1.0f);
    EXPECT_EQ((a + b).value, 7.0f - kTwoPi);
    EXPECT_EQ((b - a).value, -5.0f + kTwoPi);
    EXPECT_EQ((b * -1.0f).value, kTwoPi - 1.0f);
    CAngle c = a;
    c += b;
    EXPECT_EQ(c.value, (a + b).value);
    c.Set(-1.0f);
    EXPECT_EQ(c.value, kTwoPi - 1.0f);
    EXPECT_EQ(CAngle::Magnitude(CAngle(1.0f)), 1.0f);
    EXPECT_EQ(CAngle::Magnitude(CAngle(kTwoPi - 1.0f)), kTwoPi - (kTwoPi - 1.0f));
    EXPECT_EQ(g_AnglePiOver2.value, kAnglePi / 2);
    EXPECT_EQ(g_Angle7PiOver4.value, 7 * kAnglePi / 4);
}

TEST(Angle, SignedSenseOperations) {
    // Positive angles scale as they are; those above pi scale as negatives.
    EXPECT_EQ(CAngle::ScaleSigned(CAngle(1.0f), 0.5f).value, 0.5f);
    EXPECT_NEAR(CAngle::ScaleSigned(CAngle(kTwoPi - 1.0f), 0.5f).value, kTwoPi - 0.5f, 1e-6f);
    // Lerp takes the shorter arc, across 0 when that is shorter.
    EXPECT_NEAR(CAngle::Lerp(CAngle(0.2f), CAngle(kTwoPi - 0.2f), 0.5f).value, 0.0f, 1e-6f);
    EXPECT_NEAR(CAngle::Lerp(CAngle(0.5f), CAngle(1.5f), 0.25f).value, 0.75f, 1e-6f);

    EXPECT_EQ(CAngle::ClampSigned(CAngle(0.3f), CAngle(0.2f)).value, 0.2f);
    EXPECT_EQ(CAngle::ClampSigned(CAngle(0.1f), CAngle(0.2f)).value, 0.1f);
    EXPECT_EQ(CAngle::ClampSigned(CAngle(kTwoPi - 0.3f), CAngle(0.2f)).value, kTwoPi - 0.2f);
    EXPECT_EQ(CAngle::ClampSigned(CAngle(kTwoPi - 0.1f), CAngle(0.2f)).value, kTwoPi - 0.1f);
    // A limit given the long way round reads as its short magnitude.
    const CAngle longLimit(kTwoPi - 0.2f);
    EXPECT_NEAR(CAngle::ClampSigned(CAngle(0.3f), longLimit).value, 0.2f, 1e-6f);
    EXPECT_NEAR(CAngle::ClampSigned(CAngle(kTwoPi - 0.3f), longLimit).value, kTwoPi - 0.2f, 1e-6f);
}

} // namespace
