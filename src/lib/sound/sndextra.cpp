#include "lib/sound/sndextra.h"

#include "lib/sound/snd.h"

namespace {

std::uint32_t gSeed = 0;
bool gTables = false;
const void* gEffectData = nullptr;

} // namespace

void SND_seedrand(std::uint32_t seed) {
    gSeed = seed;
}

std::uint32_t SND_randseed() {
    return gSeed;
}

int PAN_buildtables() {
    gTables = true;
    return SND_OK;
}

void PAN_freetables() {
    gTables = false;
}

int SND_seteffectdata(std::uint32_t, int, int, const void* data, int) {
    // Units and the graph are built from the data once the effect graph exists.
    gEffectData = data;
    return SND_OK;
}

const void* SND_effectdata() {
    return gEffectData;
}
