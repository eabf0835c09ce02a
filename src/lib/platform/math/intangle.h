// Integer angles: 1024 units per turn (256 a quarter turn), with table-driven
// arc tangent and sine. Sines are 16.16 fixed point.
#pragma once

#include <cstdint>

// Angle of the vector whose sine part is y and cosine part is x, within one
// unit of the exact value, from -512 to 512 (-512 only just below the negative
// x axis). (0, 0) gives 128.
std::int32_t MATH_atan2i(std::int32_t y, std::int32_t x);
// Only the low 10 bits of the angle matter.
std::int32_t MATH_isin(std::int32_t angle);
std::int32_t MATH_icos(std::int32_t angle);
void MATH_isincos(std::int32_t angle, std::int32_t* sine, std::int32_t* cosine);
