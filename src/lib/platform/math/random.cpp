#include "lib/platform/math/random.h"

#include <cstring>

namespace {
std::uint32_t g_w[6]; // w5 counts the steps
std::uint32_t g_seed;
std::uint32_t g_rand = 1; // the C library's state before any seed
} // namespace

void MATH_seedrandom(std::uint32_t seed) {
    g_w[0] = seed + 0xF22D0E56u;
    g_w[1] = seed + 0x883126E9u;
    g_w[2] = seed + 0xC624DD2Fu;
    g_w[3] = seed + 0x0702C49Cu;
    g_w[4] = seed + 0x9E353F7Du;
    g_w[5] = seed + 0x6FDF3B64u;
    g_seed = seed;
}

std::uint32_t MATH_getseed() {
    return g_seed;
}

std::uint32_t MATH_random() {
    std::uint32_t* w = g_w;
    const std::uint32_t s = w[4] + w[5];
    std::uint32_t carry = (s < w[5] || s < w[4]) ? 1 : 0;
    w[4] = s;
    // Each carry is set exactly when the new word is below the old one.
    for (int i = 3; i >= 1; --i) {
        const std::uint32_t old = w[i];
        w[i] = w[i + 1] + w[i] + carry;
        carry = w[i] < old ? 1 : 0;
    }
    w[0] = w[1] + w[0] + carry;
    if (++w[5] == 0) {
        for (int i = 4; i >= 0; --i) {
            if (++w[i] != 0) {
                break;
            }
        }
    }
    return w[0];
}

void RAND_Seed(std::uint32_t seed) {
    g_rand = seed;
}

int RAND_Next() {
    return RAND_NextFrom(&g_rand);
}

namespace {
std::uint32_t g_presentation = 1;
} // namespace

void RAND_SeedPresentation(std::uint32_t seed) {
    g_presentation = seed;
}

int RAND_NextPresentation() {
    return RAND_NextFrom(&g_presentation);
}

int RAND_NextFrom(std::uint32_t* state) {
    *state = *state * 214013u + 2531011u;
    return static_cast<int>((*state >> 16) & 0x7FFF);
}

int MATH_randompick(const void* category) {
    std::uint16_t count;
    std::memcpy(&count, static_cast<const unsigned char*>(category) + 6, sizeof count);
    if (count == 0) {
        return 0; // nothing to pick from; the modulo would divide by zero
    }
    return RAND_NextPresentation() % count;
}
