#include "lib/sound/sndrand.h"

namespace {

std::uint32_t gSeed = 0;

} // namespace

void SND_seedrand(std::uint32_t seed) {
    gSeed = seed;
}

std::uint32_t SND_randseed() {
    return gSeed;
}
