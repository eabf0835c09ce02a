/*
 * Checks the irradiance functions, which keep a light as ten polynomial coefficients for each of
 * four channels. Lights are added to a cleared set, then the coefficients are compared with known
 * constants, with another set, or by evaluating the polynomial at chosen normals. Sets accumulate,
 * so every test starts from Cleared.
 */
#include "lib/zqgl/irradiance.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using ZQGL::IrradianceSet;

namespace {

IrradianceSet Cleared() {
    IrradianceSet s;
    ZQGL::SH_Clear(&s);
    return s;
}

// E(n) for channel ch.
float Evaluate(const IrradianceSet& s, int ch, float x, float y, float z) {
    // Order of the coefficients: constant, three squares, the products xy, xz and yz, then x, y
    // and z.
    const auto& c = s.c;
    return c[0][ch] + c[1][ch] * x * x + c[2][ch] * y * y + c[3][ch] * z * z + c[4][ch] * x * y +
           c[5][ch] * x * z + c[6][ch] * y * z + c[7][ch] * x + c[8][ch] * y + c[9][ch] * z;
}

void ExpectSetsNear(const IrradianceSet& a, const IrradianceSet& b) {
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(a.c[k][ch], b.c[k][ch], 1e-5f) << "coefficient " << k << " channel " << ch;
}

} // namespace

// The three checked terms come to about 0.09375, 0.46875 and 0.5, so a normal facing the light
// receives 1.0625 and one facing away 0.0625.
TEST(Irradiance, WhiteLightAlongZAddsOnlyTheZTerms) {
    IrradianceSet s = Cleared();
    ZQGL::SH_AddDirectionalLight(&s, 1, 1, 1, 1, 1, 0, 0, 1);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_FLOAT_EQ(s.c[0][ch], 0.282095f * 0.886227f - 0.315392f * 2 * 0.247708f);
        for (int k : {1, 2, 4, 5, 6, 7, 8})
            EXPECT_EQ(s.c[k][ch], 0.0f) << k;
        EXPECT_FLOAT_EQ(s.c[3][ch], 0.315392f * 2 * 0.743125f);
        EXPECT_FLOAT_EQ(s.c[9][ch], 0.488603f * 1.023328f);
    }
}

// The bounce is a light of -0.05 times the colour from the opposite direction. In a linear term
// both signs flip and cancel, giving 1 + 0.05; in an even term only the colour's sign counts,
// giving 1 - 0.05. Note that SH_AddLightWithBounce takes the direction before the colour.
TEST(Irradiance, BounceAddsFivePercentFromTheOppositeSide) {
    IrradianceSet single = Cleared(), bounced = Cleared();
    ZQGL::SH_AddDirectionalLight(&single, 0.5f, 0.25f, 1, 0, 1, 0, 1, 0);
    ZQGL::SH_AddLightWithBounce(&bounced, 0, 1, 0, 0.5f, 0.25f, 1, 0);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_FLOAT_EQ(bounced.c[8][ch], 1.05f * single.c[8][ch]);
        // Even terms see the bounce with its negative colour.
        EXPECT_FLOAT_EQ(bounced.c[0][ch], 0.95f * single.c[0][ch]);
    }
    EXPECT_EQ(bounced.c[8][3], 0.0f);
}

TEST(Irradiance, RotationMatchesTheRotatedPolynomial) {
    IrradianceSet s = Cleared();
    ZQGL::SH_AddDirectionalLight(&s, 1, 0.5f, 0.25f, 1, 2, 0.6f, 0.0f, 0.8f);
    ZQGL::SH_AddDirectionalLight(&s, 0.3f, 1, 0.7f, 0, 1, 0.0f, -0.6f, 0.8f);

    const IrradianceSet before = s;
    const float i0[3] = {1, 0, 0}, i1[3] = {0, 1, 0}, i2[3] = {0, 0, 1};
    ZQGL::SH_Rotate(&s, i0, i1, i2);
    ExpectSetsNear(s, before);

    // A rotation by 30 degrees about x then some about z, as rows.
    const float c = std::cos(0.5f), d = std::sin(0.5f);
    const float r0[3] = {c, d, 0}, r1[3] = {-d * 0.8f, c * 0.8f, 0.6f},
                r2[3] = {d * 0.6f, -c * 0.6f, 0.8f};
    ZQGL::SH_Rotate(&s, r0, r1, r2);
    for (const auto& n : {std::array<float, 3>{1, 0, 0},
                          {0, 0.6f, 0.8f},
                          {-0.48f, 0.6f, 0.64f},
                          {0.36f, -0.48f, 0.8f}})
        for (int ch = 0; ch < 4; ++ch) {
            const float x = n[0], y = n[1], z = n[2];
            // The normal as a row vector times the matrix: the rotated set at n must equal the old
            // set at n times R.
            const float vx = x * r0[0] + y * r1[0] + z * r2[0];
            const float vy = x * r0[1] + y * r1[1] + z * r2[1];
            const float vz = x * r0[2] + y * r1[2] + z * r2[2];
            EXPECT_NEAR(Evaluate(s, ch, x, y, z), Evaluate(before, ch, vx, vy, vz), 1e-5f);
        }
}

TEST(Irradiance, SwappingXAndYTurnsALightAlongXIntoOneAlongY) {
    IrradianceSet alongX = Cleared(), alongY = Cleared();
    ZQGL::SH_AddDirectionalLight(&alongX, 1, 0.5f, 0.25f, 1, 1, 1, 0, 0);
    ZQGL::SH_AddDirectionalLight(&alongY, 1, 0.5f, 0.25f, 1, 1, 0, 1, 0);
    // Normal (0, 1, 0) picks row r1 and so looks up the old set at (1, 0, 0), where the light was.
    const float r0[3] = {0, 1, 0}, r1[3] = {1, 0, 0}, r2[3] = {0, 0, 1};
    ZQGL::SH_Rotate(&alongX, r0, r1, r2);
    ExpectSetsNear(alongX, alongY);
}

TEST(Irradiance, ScaleAndAddScaledUseTheColourChannelsOverTwoHundredFiftyFive) {
    IrradianceSet s = Cleared();
    float f[30];
    // Set reads three floats for each coefficient, so c[k][ch] is 3k + ch + 1: 28 for c[9][0] and
    // 30 for c[9][2]. The fourth channel gets 0.
    for (int i = 0; i < 30; ++i)
        f[i] = float(i + 1);
    s.Set(f);
    EXPECT_EQ(s.c[9][0], 28.0f);
    EXPECT_EQ(s.c[9][2], 30.0f);
    EXPECT_EQ(s.c[9][3], 0.0f);

    IrradianceSet sum = Cleared();
    // Red 0xFF scales by 1 and green 0x33 (51) by 0.2, so the sums are 4 x 2 x 1 = 8 and 5 x 2 x
    // 0.2 = 2.
    ZQGL::SH_AddScaled(&sum, &s, 2, 0x80FF3300); // a 0x80, r 0xFF, g 0x33, b 0
    EXPECT_FLOAT_EQ(sum.c[1][0], 4 * 2 * 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(sum.c[1][1], 5 * 2 * 51 * 0.003921569f);
    EXPECT_EQ(sum.c[1][2], 0.0f);

    ZQGL::SH_Scale(&s, 0.5f, 0x00FF0000);
    EXPECT_FLOAT_EQ(s.c[0][0], 1 * 0.5f * 255 * 0.003921569f);
    EXPECT_EQ(s.c[0][1], 0.0f);

    ZQGL::IrradianceClear(&s);
    for (int k = 0; k < 10; ++k)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(s.c[k][ch], 0.0f);
}
