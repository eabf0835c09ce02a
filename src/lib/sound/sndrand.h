// The library's random generator: six 32-bit words chained by carries. One
// implementation serves every owner of a state (the library's own here).
#pragma once

#include <cstdint>

struct SndRandState {
    std::uint32_t w[6];
};

void SNDRAND_seed(SndRandState* state, std::uint32_t seed);
std::uint32_t SNDRAND_next(SndRandState* state);

// The library's own state, seeded by SND_init from the configuration.
void SND_seedrand(std::uint32_t seed);
std::uint32_t SND_randseed();
std::uint32_t SND_rand();
