/*
 * Pulls input from the upstream node for at most 256 outputs at a time and interpolates between
 * its samples to change rate and pitch. After each piece the node keeps the last four input
 * samples and, when not at unity, the 16-bit fraction of its read position, so the next piece
 * joins on without a seam. RESAMPLE_init sets the kernel and the history offset together; they
 * must match, because the cubic kernels also read the sample before x0.
 */
#include "lib/sound/resample.h"

#include "lib/sound/mix.h"
#include "lib/sound/sndheap.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

int gQuality = 25;
constexpr int kPiece = 256; // outputs per pull, so the input fits the work buffer
constexpr float kFraction = 2.3283064365386963e-10f; // 2^-32
constexpr float kCubicT = 1.5257959e-5f;

// The fraction wraps at 32 bits, and a sum below the old value means a carry into idx. With frac
// 0xC0000000 and fstep 0x80000000 the sum is 0x40000000, so idx gains one extra.
inline void step(SndInterp& s) {
    const std::uint32_t f = s.frac + s.fstep;
    s.idx += s.istep + (f < s.frac ? 1 : 0);
    s.frac = f;
}

inline float linear(float x0, float x1, float f) {
    return x0 + (x1 - x0) * f;
}

// Catmull-Rom curve passing through x0 at t = 0 and x1 at t = 1. On the ramp -1, 0, 1, 2 the terms
// b and c vanish and a is 1, so t = 0.5 gives 0.5.
inline float cubic(float xm, float x0, float x1, float x2, float t) {
    const float a = (x1 - xm) * 0.5f;
    const float b = (xm + 2.0f * x1) - (5.0f * x0 + x2) * 0.5f;
    const float c = ((3.0f * (x0 - x1) - xm) + x2) * 0.5f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return ((x0 + t * a) + t2 * b) + t3 * c;
}

void runKernel(const SndResampler* r, SndInterp& s, float* out, int n) {
    switch (r->kernel) {
    case 0:
        RESAMPLE_linear_plain(s, out, n);
        break;
    case 1:
        RESAMPLE_cubic_plain(s, out, n);
        break;
    case 2:
        RESAMPLE_linear_sse(s, out, n);
        break;
    default:
        RESAMPLE_cubic_sse(s, out, n);
        break;
    }
}

// The zeros count as real history, so primed is set and input that resumes later is placed after
// them.
void clearHistory(SndResampler* r) {
    std::memset(r->history, 0, sizeof r->history);
    r->primed = 1;
}

// Whether the history holds input not yet played out.
bool holding(const SndResampler* r) {
    for (int i = r->history_offset; i < 4; ++i)
        if (r->history[i] != 0.0f)
            return true;
    return false;
}

// Pulls count samples into dest; a short delivery is padded with silence.
int pull(SndResampler* r, int count, float* dest, float* scratch) {
    // A small ratio may need no new input for a piece; returning 1 keeps that from looking like a
    // dry source.
    if (count <= 0)
        return 1;
    const int got = SNDCHAIN_pull(&r->head, count, dest, scratch);
    if (got > 0 && got < count)
        std::fill(dest + got, dest + count, 0.0f);
    return got;
}

int piece(SndResampler* r, int n, float* work, float* out) {
    const int h = r->history_offset;
    const bool primed = r->primed != 0;
    // Whole input samples that n outputs step over. From position 0x8000 at ratio 0x18000, 256
    // outputs reach 0x1808000: 384 samples are consumed and 0x8000 remains as the fraction.
    int count;
    if (r->ratio == RESAMPLE_UNITY)
        count = n;
    else
        count = int((r->position + std::uint32_t(n) * r->ratio) >> 16);
    // work holds four samples of history (or h zeros and read-ahead) then the new input.
    int got;
    if (primed) {
        std::memcpy(work, r->history, sizeof r->history);
        got = pull(r, count, work + 4, out);
    } else {
        // On the first pull the cubic kernel gets one zero as left neighbour. Both branches fill
        // count + 4 samples of work, which covers the cubic kernel's furthest read at index count
        // + 3.
        std::fill(work, work + h, 0.0f);
        got = pull(r, count + 4 - h, work + h, out);
    }
    if (got == 0 && primed && holding(r)) {
        // A stream ran dry: play out the samples held for interpolation now,
        // or they would wait for data that may never come.
        std::fill(work + 4, work + 4 + count, 0.0f);
        got = count;
    }
    if (got <= 0) {
        clearHistory(r);
        return got;
    }
    if (r->ratio == RESAMPLE_UNITY) {
        std::memcpy(out, work + h, sizeof(float) * std::size_t(n));
    } else {
        // Ratio 0x18000 becomes istep 1 and fstep 0x80000000. The low 16 bits of frac stay zero
        // here, so the cubic kernel's shift by 16 loses nothing.
        SndInterp s{work, h + std::int32_t(r->position >> 16), (r->position & 0xFFFF) << 16,
                    std::int32_t(r->ratio >> 16), (r->ratio & 0xFFFF) << 16};
        // Even when the kernel is skipped, position and history advance as if it had run, so later
        // output continues at the right input sample.
        if (!MIX_silent())
            runKernel(r, s, out, n);
        r->position = (r->position + std::uint32_t(n) * r->ratio) & 0xFFFF;
    }
    // The position has moved on by count, so these four samples become the start of the next
    // piece's work. With count below 4 some of them are older history.
    std::memcpy(r->history, work + count, sizeof r->history);
    r->primed = 1;
    return n;
}

} // namespace

void RESAMPLE_setquality(int quality) {
    gQuality = quality;
}

int RESAMPLE_quality() {
    return gQuality;
}

void RESAMPLE_init(SndResampler* node, std::uint32_t mask, bool cubic) {
    node->kernel = std::uint8_t((cubic ? 1 : 0) | ((mask & 2) ? 2 : 0));
    node->history_offset = cubic ? 1 : 0;
    node->position = 0;
    node->primed = 0;
    std::memset(node->history, 0, sizeof node->history);
    node->head.process = RESAMPLE_process;
    node->head.order = SNDKEY_RESAMPLER;
    // A ratio set before this call is kept; only zero is replaced.
    if (node->ratio == 0)
        node->ratio = RESAMPLE_UNITY;
}

// The upper limit bounds the input too: at 4.0 a piece of 256 outputs consumes 1024 samples.
void RESAMPLE_setratio(SndResampler* node, std::uint32_t ratio) {
    // A zero ratio would stop the read position; the smallest step keeps it moving.
    node->ratio = std::clamp<std::uint32_t>(ratio, 1, RESAMPLE_MAXRATIO);
}

int RESAMPLE_process(SndChainNode* node, int n, float* work, float* out, int) {
    auto* r = reinterpret_cast<SndResampler*>(node);
    int done = 0;
    while (done < n) {
        const int m = std::min(n - done, kPiece);
        const int got = piece(r, m, work, out + done);
        // Frames already made take precedence over a 0 or negative result, which is returned only
        // when the first piece fails.
        if (got <= 0)
            return done > 0 ? done : got;
        done += m;
    }
    return n;
}

SndResampler* RESAMPLE_create(std::uint32_t mask) {
    auto* r = static_cast<SndResampler*>(SNDHEAP_alloc(sizeof(SndResampler)));
    if (r)
        RESAMPLE_init(r, mask, gQuality >= 50);
    return r;
}

void RESAMPLE_linear_plain(SndInterp& s, float* out, int n) {
    for (int k = 0; k < n; ++k) {
        out[k] = linear(s.in[s.idx], s.in[s.idx + 1], float(s.frac) * kFraction);
        step(s);
    }
}

void RESAMPLE_cubic_plain(SndInterp& s, float* out, int n) {
    for (int k = 0; k < n; ++k) {
        const float* x = s.in + s.idx;
        out[k] = cubic(x[-1], x[0], x[1], x[2], float(s.frac >> 16) * kCubicT);
        step(s);
    }
}

#if defined(__SSE__)
// Gathers inputs one by one, since each output has its own index, and vectorises only the
// arithmetic. The local arrays are aligned for _mm_load_ps; out may have any alignment, hence the
// unaligned store.
void RESAMPLE_linear_sse(SndInterp& s, float* out, int n) {
    int k = 0;
    alignas(16) float x0[4], x1[4], f[4];
    for (; k + 4 <= n; k += 4) {
        for (int j = 0; j < 4; ++j) {
            x0[j] = s.in[s.idx];
            x1[j] = s.in[s.idx + 1];
            f[j] = float(s.frac) * kFraction;
            step(s);
        }
        const __m128 a = _mm_load_ps(x0);
        const __m128 y = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(x1), a), _mm_load_ps(f)));
        _mm_storeu_ps(out + k, y);
    }
    // Finishes the last zero to three outputs from the same s: n = 10 gives eight above and two
    // here.
    RESAMPLE_linear_plain(s, out + k, n - k);
}

// Uses the same operation order as cubic(), four outputs at a time; a change to one formula must
// be made in both.
void RESAMPLE_cubic_sse(SndInterp& s, float* out, int n) {
    int k = 0;
    alignas(16) float xm[4], x0[4], x1[4], x2[4], t[4];
    const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f),
                 five = _mm_set1_ps(5.0f);
    for (; k + 4 <= n; k += 4) {
        for (int j = 0; j < 4; ++j) {
            const float* x = s.in + s.idx;
            xm[j] = x[-1];
            x0[j] = x[0];
            x1[j] = x[1];
            x2[j] = x[2];
            t[j] = float(s.frac >> 16) * kCubicT;
            step(s);
        }
        const __m128 m = _mm_load_ps(xm), a0 = _mm_load_ps(x0), a1 = _mm_load_ps(x1),
                     a2 = _mm_load_ps(x2), tt = _mm_load_ps(t);
        const __m128 a = _mm_mul_ps(_mm_sub_ps(a1, m), half);
        const __m128 b = _mm_sub_ps(_mm_add_ps(m, _mm_mul_ps(two, a1)),
                                    _mm_mul_ps(_mm_add_ps(_mm_mul_ps(five, a0), a2), half));
        const __m128 c =
            _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(three, _mm_sub_ps(a0, a1)), m), a2), half);
        const __m128 t2 = _mm_mul_ps(tt, tt);
        const __m128 t3 = _mm_mul_ps(t2, tt);
        const __m128 y = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(tt, a)), _mm_mul_ps(t2, b)), _mm_mul_ps(t3, c));
        _mm_storeu_ps(out + k, y);
    }
    RESAMPLE_cubic_plain(s, out + k, n - k);
}
#else
// Keeps kernel numbers 2 and 3 usable in builds without SSE.
void RESAMPLE_linear_sse(SndInterp& s, float* out, int n) {
    RESAMPLE_linear_plain(s, out, n);
}
void RESAMPLE_cubic_sse(SndInterp& s, float* out, int n) {
    RESAMPLE_cubic_plain(s, out, n);
}
#endif
