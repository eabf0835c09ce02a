// A float angle in radians, always in [0, 2pi) after any operation. Angles
// above pi are read as negative (a - 2pi) by the signed-sense operations.
#pragma once

inline constexpr float kAnglePi = 3.14159265f;           // the float 3.1415927
inline constexpr float kAngleTwoPi = 2 * kAnglePi;       // 6.2831855
inline constexpr float kAngleDegree = kAnglePi / 180.0f; // radians per degree

struct CAngle {
    float value;

    CAngle() = default;
    // Keeps a value already in [0, 2pi), wraps any other.
    constexpr explicit CAngle(float x) : value(x >= 0 && x < kAngleTwoPi ? x : Wrap(x)) {}

    // Brings any float into [0, 2pi). Callers test the range first and pass
    // only values outside it.
    static float Wrap(float x);
    static float Normalize(float x) { return CAngle(x).value; }
    static CAngle FromDegrees(int degrees) { return CAngle(degrees * kAngleDegree); }
    static CAngle FromDegreesF(float degrees) { return CAngle(degrees * kAngleDegree); }
    void Set(float x) { *this = CAngle(x); }
    void SetDegrees(float degrees) { *this = CAngle(degrees * kAngleDegree); }
    // n eighth turns, wrapped.
    static CAngle Scale(int n) { return CAngle(kAnglePi / 4 * static_cast<float>(n)); }

    // The short-way distance from 0, in [0, pi].
    static float Magnitude(CAngle a);
    static CAngle Negate(CAngle a) { return CAngle(-a.value); }
    // a scaled by t along its shorter sense.
    static CAngle ScaleSigned(CAngle a, float t);
    // From a towards b by the fraction t along the shorter arc.
    static CAngle Lerp(CAngle a, CAngle b, float t);
    // a limited to +-limit about 0 the short way; limit is read the short way too.
    static CAngle ClampSigned(CAngle a, CAngle limit);

    // Arithmetic on the raw values, then wrapped.
    friend CAngle operator+(CAngle a, CAngle b) { return CAngle(a.value + b.value); }
    friend CAngle operator-(CAngle a, CAngle b) { return CAngle(a.value - b.value); }
    friend CAngle operator*(CAngle a, float f) { return CAngle(a.value * f); }
    CAngle& operator+=(CAngle b) { return *this = *this + b; }
};
static_assert(sizeof(CAngle) == 4);

// Angle constants of the gameplay code.
inline constexpr CAngle g_Angle0{0.0f};
inline constexpr CAngle g_AnglePiOver36{kAnglePi / 36};
inline constexpr CAngle g_AnglePiOver18{kAnglePi / 18};
inline constexpr CAngle g_AnglePiOver12{kAnglePi / 12};
inline constexpr CAngle g_AnglePiOver9{kAnglePi / 9};
inline constexpr CAngle g_AnglePiOver8{kAnglePi / 8};
inline constexpr CAngle g_AnglePiOver6{kAnglePi / 6};
inline constexpr CAngle g_AnglePiOver4{kAnglePi / 4};
inline constexpr CAngle g_AnglePiOver3{kAnglePi / 3};
inline constexpr CAngle g_AnglePiOver2{kAnglePi / 2};
inline constexpr CAngle g_Angle3PiOver4{3 * kAnglePi / 4};
inline constexpr CAngle g_AnglePi{kAnglePi};
inline constexpr CAngle g_Angle5PiOver4{5 * kAnglePi / 4};
inline constexpr CAngle g_Angle3PiOver2{3 * kAnglePi / 2};
inline constexpr CAngle g_Angle7PiOver4{7 * kAnglePi / 4};
