// Single-precision trigonometry of our own. The simulation must compute the
// same floats on every machine, so game code never calls the C library's
// transcendental functions: their results change between library versions.
// sin, cos, asin, acos and atan2 give the correctly rounded float over the
// range the game uses (all but two huge arguments); tan is within one unit in
// the last place of the exact value.
#pragma once

float MATH_sin(float x);
float MATH_cos(float x);
float MATH_tan(float x);
void MATH_sincos(float x, float* sine, float* cosine);
float MATH_atan2(float y, float x); // angle of (x, y) in [-pi, pi], +pi for (+0, -1)
float MATH_asin(float x);           // NaN outside [-1, 1]
float MATH_acos(float x);           // NaN outside [-1, 1]
float MATH_sqrt(float x);           // IEEE square root, exact by definition
float MATH_length2d(float a, float b);
