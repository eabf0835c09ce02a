/*
 * Produces pseudo-random 32-bit words by running sums through six chained state words, with
 * carries between them, and then bumping the state like one long counter with w[5] lowest. The
 * SNDRAND functions work on the caller's state; the SND ones share one file-local state, which
 * starts as if seeded with 0.
 */
#include "lib/sound/sndrand.h"

namespace {

constexpr std::uint32_t kOffsets[6] = {0xf22d0e56, 0x883126e9, 0xc624dd2f,
                                       0x0702c49c, 0x9e353f7d, 0x6fdf3b64};

std::uint32_t gSeed = 0;
SndRandState gState = {
    {kOffsets[0], kOffsets[1], kOffsets[2], kOffsets[3], kOffsets[4], kOffsets[5]}};

} // namespace

void SNDRAND_seed(SndRandState* state, std::uint32_t seed) {
    for (int i = 0; i < 6; ++i)
        state->w[i] = seed + kOffsets[i];
}

std::uint32_t SNDRAND_next(SndRandState* state) {
    std::uint32_t* w = state->w;
    const std::uint32_t t = w[4] + w[5];
    // An unsigned sum smaller than its operand has wrapped: 0xffffffff + 2 gives 1, so the carry
    // is 1.
    const std::uint32_t c1 = t < w[4] ? 1 : 0;
    w[4] = t;
    std::uint32_t old = w[3];
    w[3] = t + c1 + w[3];
    const std::uint32_t c2 = w[3] < old ? 1 : 0;
    old = w[2];
    w[2] = w[3] + c2 + w[2];
    const std::uint32_t c3 = w[2] < old ? 1 : 0;
    old = w[1];
    w[1] = w[2] + c3 + w[1];
    const std::uint32_t c4 = w[1] < old ? 1 : 0;
    w[0] = w[0] + w[1] + c4;
    // The counter word carries into the words above it.
    for (int i = 5; i >= 0; --i)
        if (++w[i] != 0)
            break;
    return w[0];
}

void SND_seedrand(std::uint32_t seed) {
    gSeed = seed;
    SNDRAND_seed(&gState, seed);
}

std::uint32_t SND_randseed() {
    return gSeed;
}

std::uint32_t SND_rand() {
    return SNDRAND_next(&gState);
}
