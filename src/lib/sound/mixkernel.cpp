/*
 * Adds gain-scaled samples into a float mix buffer, widens 16-bit samples to float and turns the
 * finished mix back into 16-bit samples. MIXK_accumulate and MIXK_convert hand out function
 * pointers for the first two steps, and MIXK_output does the last.
 */
#include "lib/sound/mixkernel.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

void MIXK_accumulate_plain(float* dest, const float* src, float gain, int n) {
    for (int k = n - 1; k >= 0; --k)
        dest[k] += gain * src[k];
}

void MIXK_accumulate_sse(float* dest, const float* src, float gain, int n) {
#if defined(__SSE__)
    const bool aligned =
        ((reinterpret_cast<std::uintptr_t>(dest) | reinterpret_cast<std::uintptr_t>(src)) & 15) ==
        0;
    const __m128 g = _mm_set1_ps(gain);
    int k = n;
    while (k > 0) {
        // Aligned loads need both pointers on 16 bytes; otherwise each sample is done singly. With
        // n = 35, three single samples bring k down to 32, then two blocks of 16 finish.
        if (aligned && (k & 15) == 0) {
            k -= 16;
            for (int j = 12; j >= 0; j -= 4) {
                __m128 d = _mm_load_ps(dest + k + j);
                d = _mm_add_ps(d, _mm_mul_ps(g, _mm_load_ps(src + k + j)));
                _mm_store_ps(dest + k + j, d);
            }
        } else {
            --k;
            dest[k] += gain * src[k];
        }
    }
#else
    MIXK_accumulate_plain(dest, src, gain, n);
#endif
}

void MIXK_convert_plain(float* dest, const std::int16_t* src, int n) {
    for (int k = n - 1; k >= 0; --k)
        dest[k] = float(src[k]);
}

SndAccumulateFn MIXK_accumulate(std::uint32_t mask) {
    return (mask & 2) ? MIXK_accumulate_sse : MIXK_accumulate_plain;
}

SndConvertFn MIXK_convert(std::uint32_t) {
    return MIXK_convert_plain;
}

std::int16_t MIXK_tosample(float x) {
    if (x >= 32767.0f)
        return 32767;
    if (x <= -32768.0f)
        return -32768;
    // NaN fails both range tests and is the one value unequal to itself.
    if (!(x == x))
        return 0;
    // Adding 1.5 x 2^23 leaves the value rounded to nearest (ties to even) in
    // the low mantissa bits.
    const float t = x + 12582912.0f;
    std::int32_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    // 0x4B400000 is the bit pattern of 12582912.0f, where neighbouring floats lie 1 apart, so the
    // difference is the rounded integer: 2.5 gives 2.
    return std::int16_t(bits - 0x4B400000);
}

void MIXK_output(std::int16_t* dest, const float* src, int n) {
    for (int k = 0; k < n; ++k)
        dest[k] = MIXK_tosample(src[k]);
}
