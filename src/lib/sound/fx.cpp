#include "lib/sound/fx.h"

#include "lib/sound/snd.h"

namespace {

const void* gEffectData = nullptr;
int gLevel = 127;

} // namespace

int SND_seteffectdata(std::uint32_t, int level, int, const void* data, int) {
    // Units and the graph are built from the data once the effect graph exists.
    gEffectData = data;
    gLevel = data ? (level < 0 ? 0 : level > 127 ? 127 : level) : 127;
    return SND_OK;
}

const void* SND_effectdata() {
    return gEffectData;
}

int SND_effectlevel(int) {
    return gLevel;
}
