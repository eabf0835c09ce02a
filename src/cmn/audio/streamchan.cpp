#include "cmn/audio/streamchan.h"

#include <algorithm>

namespace {

bool gReady = false;
int gVolume[AUDIO_STREAMCHANNELS];

} // namespace

bool AUDIO_StartStreams(int) {
    // The players themselves arrive with the library's stream players.
    if (!gReady) {
        std::fill(gVolume, gVolume + AUDIO_STREAMCHANNELS, 0);
        gReady = true;
    }
    return true;
}

void AUDIO_StopStreams() {
    gReady = false;
}

bool AUDIO_StreamsReady() {
    return gReady;
}

int AUDIO_SetStreamVolume(int channel, int volume) {
    if (!gReady || channel < 0 || channel >= AUDIO_STREAMCHANNELS)
        return -1;
    gVolume[channel] = std::clamp(volume, 0, 100);
    return 0;
}

int AUDIO_GetStreamVolume(int channel) {
    if (!gReady || channel < 0 || channel >= AUDIO_STREAMCHANNELS)
        return 0;
    return gVolume[channel];
}
