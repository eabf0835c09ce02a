/*
 * Converts floats to integers with a biased rounding step, derives body-size factors from height
 * and weight, and sets or tests single bits in a 32-bit word.
 */
#include "lib/platform/math/numeric.h"

#include <limits>

namespace {
// Body-size constants; module variables in the game that nothing changes.
const float g_baseHeight = 68.0f;
const float g_baseWeight = 180.0f;
const float g_poundsPerInch = 5.0f;
const float g_ratioScale = 1.0f;
const float g_buildScale = 1.0f;
} // namespace

std::int32_t MATH_roundtoint(float x) {
    // The bias is just under a half so that 3.0 becomes about 2.500001 and rounds to 3; exactly
    // 2.5 would tie to the even 2.
    const float y = x >= 0 ? x - 0.49999899f : x + 0.49999899f;
    // Written as a negated range test so that NaN fails it as well.
    if (!(y >= -2147483648.0f && y < 2147483648.0f)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // Round to nearest, ties to even; floats of 2^23 or more are integers already.
    float r = y;
    if (r < 8388608.0f && r > -8388608.0f) {
        const float magic = r >= 0 ? 12582912.0f : -12582912.0f; // 1.5 * 2^23
        r = (r + magic) - magic;
    }
    return static_cast<std::int32_t>(r);
}

float MATH_ratingratio(int heightInches) {
    return static_cast<float>(heightInches) / g_baseHeight * g_ratioScale;
}

float MATH_ratingscale(int heightInches, int weightPounds) {
    if (heightInches <= 0) {
        return 1.0f;
    }
    // At 72 inches and 220 pounds this is 220 / (4 * 5 + 180) = 1.1. The divisor is zero at 32
    // inches, where a positive weight gives infinity and is capped at 1.2.
    const float r =
        static_cast<float>(weightPounds) /
        ((static_cast<float>(heightInches) - g_baseHeight) * g_poundsPerInch + g_baseWeight) *
        g_buildScale;
    if (r > 1.2f) {
        return 1.2f;
    }
    if (!(r >= 0.8f)) { // also a NaN from 0 / 0
        return 0.8f;
    }
    return r;
}

std::uint32_t* BITS_set(std::uint32_t* word, int n, int value) {
    const std::uint32_t bit = 1u << (n & 31);
    if (value == 1) {
        *word |= bit;
    } else {
        *word &= ~bit;
    }
    return word;
}

int BITS_test(std::uint32_t word, int n) {
    return static_cast<int>((word >> (n & 31)) & 1);
}
