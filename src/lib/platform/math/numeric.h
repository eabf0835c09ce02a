// Shared numeric helpers: float-to-integer conversion, the players' body-size
// factors and bit helpers.
#pragma once

#include <cstdint>

// Truncation toward zero as the game converts: x - 0.49999899 (x + 0.49999899
// below zero) rounded to a float, then to the nearest integer. Values within
// about 0.000001 below the next integer away from zero become that integer
// (2.9999995 gives 3). Out of range or NaN gives INT32_MIN, as the processor's
// conversion does.
std::int32_t MATH_roundtoint(float x);

// Height scale: height / 68.
float MATH_ratingratio(int heightInches);
// Build factor: weight / ((height - 68) * 5 + 180) within [0.8, 1.2]; 1.0 when
// the height is 0 or less.
float MATH_ratingscale(int heightInches, int weightPounds);

// Sets bit n & 31 when value is exactly 1, else clears it; returns word.
std::uint32_t* BITS_set(std::uint32_t* word, int n, int value);
int BITS_test(std::uint32_t word, int n); // bit n & 31, 0 or 1
