#include "cmn/audio/audiomgr.h"

namespace {

int gMode = -1;

} // namespace

bool AUDIO_InitManager(int mode) {
    // Module, program and banks load here once their loaders exist.
    if (gMode < 0)
        gMode = mode;
    return true;
}

void AUDIO_ShutdownManager() {
    gMode = -1;
}

int AUDIO_GetMode() {
    return gMode;
}
