#include "lib/sound/chan.h"

#include "lib/sound/sndheap.h"

namespace {

SndChannel* gTable = nullptr;
int gCount = 0;

bool playing(const SndChannel& c) {
    return c.state != 0 && c.sound >= 0;
}

} // namespace

SndChannel* CHAN_createtable(int count) {
    CHAN_freetable();
    if (count <= 0)
        return nullptr;
    gTable = static_cast<SndChannel*>(SNDHEAP_alloc(std::uint32_t(sizeof(SndChannel) * count)));
    if (!gTable)
        return nullptr;
    gCount = count;
    for (int i = 0; i < count; ++i)
        gTable[i].sound = -1;
    return gTable;
}

void CHAN_freetable() {
    SNDHEAP_free(gTable);
    gTable = nullptr;
    gCount = 0;
}

SndChannel* CHAN_table() {
    return gTable;
}

int CHAN_count() {
    return gCount;
}

void SND_channeltick() {
    // Fades and envelopes arrive with the channel layer; nothing plays on a channel yet.
    for (int i = 0; i < gCount; ++i)
        if (playing(gTable[i]))
            SND_applyvolume(i);
}

void SND_applyvolume(int channel) {
    if (channel < 0 || channel >= gCount || !playing(gTable[channel]))
        return;
}

void CHAN_voicefinished(int voice) {
    if (voice >= 0 && voice < gCount) {
        gTable[voice].state = 0;
        gTable[voice].sound = -1;
    }
}
