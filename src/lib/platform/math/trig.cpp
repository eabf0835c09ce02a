#include "lib/platform/math/trig.h"

#include <cmath>
#include <cstdint>
#include <limits>

// Everything is evaluated in double precision and rounded once to float at
// the end. Double arithmetic is IEEE-exact per operation (the build forbids
// contraction into fused multiply-adds), so results are identical everywhere.

namespace {

// pi/2 split for Cody-Waite reduction: the first two parts hold 33 and 29
// significant bits, so k * part is exact for every k below 2^19.
constexpr double kPio2Hi = 0x1.921fb54400000p+0;
constexpr double kPio2Mid = 0x1.0b4611a600000p-34;
constexpr double kPio2Lo = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPio2 = 0x1.921fb54442d18p+0;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double kRoundMagic = 0x1.8p52; // adding and subtracting rounds to an integer

// Binary digits of 2/pi after the point, 32 per word, for the reduction of
// large arguments (Payne and Hanek). One leading zero word lets the window
// start before the point.
constexpr std::uint32_t kTwoOverPiBits[] = {
    0x00000000, 0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C};

// atan(j/16) for j = 0..16.
constexpr double kAtanTable[17] = {
    0x0.0p+0,
    0x1.ff55bb72cfdeap-5,
    0x1.fd5ba9aac2f6ep-4,
    0x1.7b97b4bce5b02p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2,
    0x1.6f61941e4def1p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1,
    0x1.1e00babdefeb4p-1,
    0x1.345f01cce37bbp-1,
    0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1,
    0x1.700a7c5784634p-1,
    0x1.819d0b7158a4dp-1,
    0x1.921fb54442d18p-1,
};

struct Reduced {
    double r;   // in about [-pi/4, pi/4]
    unsigned q; // quarter turns, mod 4
};

bool isFinite(float x) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// x = q * pi/2 + r for |x| >= 2^19: the integer and fractional quarter turns of
// |x| * 2/pi from a 96-bit window of 2/pi. The window starts two bits above
// the units of the product (higher bits only add multiples of four quarter
// turns) and the bits it leaves out change the product by less than 2^-70.
Reduced reduceLarge(float x) {
    std::uint32_t bits;
    __builtin_memcpy(&bits, &x, 4);
    const bool negative = (bits >> 31) != 0;
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 150; // |x| = m * 2^e
    const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;

    const int q = e - 1 + 31; // bit index of the window start in kTwoOverPiBits
    const int w = q / 32;
    const int off = q % 32;
    using u128 = unsigned __int128;
    u128 hi = (u128(kTwoOverPiBits[w]) << 96) | (u128(kTwoOverPiBits[w + 1]) << 64) |
              (u128(kTwoOverPiBits[w + 2]) << 32) | u128(kTwoOverPiBits[w + 3]);
    if (off != 0) {
        hi = (hi << off) | (kTwoOverPiBits[w + 4] >> (32 - off));
    }
    const u128 window = hi >> 32; // 96 bits
    const u128 p = window * m;    // |x| * 2/pi = p * 2^-94 (mod 4)

    unsigned quarter = static_cast<unsigned>(p >> 94) & 3;
    __int128 frac = static_cast<__int128>(p & ((u128(1) << 94) - 1));
    if (frac >= (__int128(1) << 93)) { // past the half: round to the next quarter
        frac -= __int128(1) << 94;
        quarter = (quarter + 1) & 3;
    }
    double r = static_cast<double>(frac) * 0x1p-94 * kPio2;
    if (negative) {
        r = -r;
        quarter = (0u - quarter) & 3;
    }
    return {r, quarter};
}

Reduced reduce(float x) {
    const double xd = x;
    const double ax = xd < 0 ? -xd : xd;
    if (ax <= kPio4) {
        return {xd, 0};
    }
    if (ax < 0x1p19) {
        const double k = (xd * kTwoOverPi + kRoundMagic) - kRoundMagic;
        const double r = ((xd - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
        return {r, static_cast<unsigned>(static_cast<std::int64_t>(k)) & 3};
    }
    return reduceLarge(x);
}

// Taylor polynomials on [-pi/4, pi/4]; the first omitted terms are below
// 2^-45 of the result, far under a float's half unit.
double sinPoly(double r) {
    if (r == 0) {
        return r; // keeps the sign of zero
    }
    const double r2 = r * r;
    const double p =
        -1.0 / 6 +
        r2 * (1.0 / 120 +
              r2 * (-1.0 / 5040 +
                    r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))));
    return r + r * r2 * p;
}

double cosPoly(double r) {
    const double r2 = r * r;
    const double p =
        -1.0 / 2 +
        r2 * (1.0 / 24 +
              r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 +
                                                           r2 * (1.0 / 479001600.0 +
                                                                 r2 * (-1.0 / 87178291200.0))))));
    return 1.0 + r2 * p;
}

double sinQuarter(const Reduced& a) {
    switch (a.q) {
    case 0:
        return sinPoly(a.r);
    case 1:
        return cosPoly(a.r);
    case 2:
        return -sinPoly(a.r);
    default:
        return -cosPoly(a.r);
    }
}

double cosQuarter(const Reduced& a) {
    switch (a.q) {
    case 0:
        return cosPoly(a.r);
    case 1:
        return -sinPoly(a.r);
    case 2:
        return -cosPoly(a.r);
    default:
        return sinPoly(a.r);
    }
}

// atan of t in [0, 1]: atan(t) = atan(c) + atan((t - c) / (1 + t c)) with c the
// nearest sixteenth, which leaves an argument of at most 1/32 for the series.
double atanUnit(double t) {
    const int j = static_cast<int>(t * 16 + 0.5);
    const double c = j * (1.0 / 16);
    const double u = (t - c) / (1 + t * c);
    const double u2 = u * u;
    const double s =
        u - u * u2 * (1.0 / 3 - u2 * (1.0 / 5 - u2 * (1.0 / 7 - u2 * (1.0 / 9 - u2 * (1.0 / 11)))));
    return kAtanTable[j] + s;
}

// atan2 of finite or infinite, non-NaN doubles.
double atan2d(double y, double x) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    double a;
    if (ax == 0 && ay == 0) {
        a = 0;
    } else if (std::isinf(ax) && std::isinf(ay)) {
        a = kPio4;
    } else if (ay <= ax) {
        a = atanUnit(ay / ax);
    } else {
        a = kPio2 - atanUnit(ax / ay);
    }
    if (std::signbit(x)) {
        a = kPi - a;
    }
    return std::signbit(y) ? -a : a;
}

} // namespace

float MATH_sin(float x) {
    if (!isFinite(x)) {
        return x - x;
    }
    return static_cast<float>(sinQuarter(reduce(x)));
}

float MATH_cos(float x) {
    if (!isFinite(x)) {
        return x - x;
    }
    return static_cast<float>(cosQuarter(reduce(x)));
}

float MATH_tan(float x) {
    if (!isFinite(x)) {
        return x - x;
    }
    const Reduced a = reduce(x);
    const double s = sinPoly(a.r);
    const double c = cosPoly(a.r);
    return static_cast<float>((a.q & 1) ? -c / s : s / c);
}

void MATH_sincos(float x, float* sine, float* cosine) {
    if (!isFinite(x)) {
        *sine = *cosine = x - x;
        return;
    }
    const Reduced a = reduce(x);
    *sine = static_cast<float>(sinQuarter(a));
    *cosine = static_cast<float>(cosQuarter(a));
}

float MATH_atan2(float y, float x) {
    if (std::isnan(x) || std::isnan(y)) {
        return x + y;
    }
    return static_cast<float>(atan2d(y, x));
}

float MATH_asin(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const double xd = x;
    return static_cast<float>(atan2d(xd, std::sqrt((1 - xd) * (1 + xd))));
}

float MATH_acos(float x) {
    if (!(x >= -1.0f && x <= 1.0f)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const double xd = x;
    return static_cast<float>(atan2d(std::sqrt((1 - xd) * (1 + xd)), xd));
}

float MATH_sqrt(float x) {
    return std::sqrt(x);
}

float MATH_length2d(float a, float b) {
    return std::sqrt(a * a + b * b);
}
