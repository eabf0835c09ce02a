#include "lib/platform/math/angle.h"

#include <cmath>

float CAngle::Wrap(float x) {
    const float fourPi = 4 * kAnglePi;
    float r;
    if (x >= fourPi || x < -kAngleTwoPi) {
        const float y = x * (0.5f / kAnglePi);
        r = (y - std::floor(y)) * kAngleTwoPi;
    } else if (x > 0) {
        r = x - kAngleTwoPi;
    } else {
        r = x + kAngleTwoPi;
    }
    // A value just below 0 (or a fraction just below 1) rounds up to 2pi
    // itself, which is outside the range: that angle is 0.
    if (r >= kAngleTwoPi) {
        r = 0;
    }
    return r;
}

float CAngle::Magnitude(CAngle a) {
    return a.value <= kAnglePi ? a.value : CAngle(kAngleTwoPi - a.value).value;
}

CAngle CAngle::ScaleSigned(CAngle a, float t) {
    if (a.value <= kAnglePi) {
        return a * t;
    }
    return Negate(Negate(a) * t);
}

CAngle CAngle::Lerp(CAngle a, CAngle b, float t) {
    return a + ScaleSigned(b - a, t);
}

CAngle CAngle::ClampSigned(CAngle a, CAngle limit) {
    const float m = Magnitude(limit);
    if (a.value <= kAnglePi) {
        return a.value < m ? a : CAngle(m);
    }
    return a.value > kAngleTwoPi - m ? a : CAngle(kAngleTwoPi - m);
}
