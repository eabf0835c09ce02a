#include "lib/sound/fx.h"

#include "lib/sound/snd.h"

namespace {

const void* gEffectData = nullptr;

} // namespace

int SND_seteffectdata(std::uint32_t, int, int, const void* data, int) {
    // Units and the graph are built from the data once the effect graph exists.
    gEffectData = data;
    return SND_OK;
}

const void* SND_effectdata() {
    return gEffectData;
}
