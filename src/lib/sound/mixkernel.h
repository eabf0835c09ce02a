// The mixer's arithmetic kernels: a plain version and, where the processor
// mask allows, SSE versions that compute the same values bit for bit.
#pragma once

#include <cstdint>

// dest[k] += gain * src[k] in single precision.
using SndAccumulateFn = void (*)(float* dest, const float* src, float gain, int n);
// dest[k] = src[k].
using SndConvertFn = void (*)(float* dest, const std::int16_t* src, int n);

void MIXK_accumulate_plain(float* dest, const float* src, float gain, int n);
void MIXK_accumulate_sse(float* dest, const float* src, float gain, int n);
void MIXK_convert_plain(float* dest, const std::int16_t* src, int n);
// Picks the kernels for a processor mask (bit 2: SSE).
SndAccumulateFn MIXK_accumulate(std::uint32_t mask);
SndConvertFn MIXK_convert(std::uint32_t mask);

// The output stage: rounds to nearest (half to even) and saturates to 16 bits.
std::int16_t MIXK_tosample(float x);
void MIXK_output(std::int16_t* dest, const float* src, int n);
