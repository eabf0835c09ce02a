#include "cmn/audio/soundhooks.h"

namespace {

bool gInstalled = false;

} // namespace

void AUDIO_InstallEventHooks() {
    gInstalled = true;
}

void AUDIO_RemoveEventHooks() {
    gInstalled = false;
}

bool AUDIO_EventHooksInstalled() {
    return gInstalled;
}
