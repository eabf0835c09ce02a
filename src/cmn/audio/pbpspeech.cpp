#include "cmn/audio/pbpspeech.h"

#include <cstring>

namespace {

bool gEnabled = false;
bool gLoaded = false;
bool gOncePerGame[2][18];

} // namespace

void PBP_SetSpeechEnabled(bool enabled) {
    gEnabled = enabled;
}

bool PBP_SpeechEnabled() {
    return gEnabled;
}

bool PBP_LoadSpeechBanks(bool) {
    gLoaded = true;
    return true;
}

void PBP_UnloadSpeechBanks() {
    gLoaded = false;
}

bool PBP_SpeechBanksLoaded() {
    return gLoaded;
}

void PBP_ResetOncePerGameFlags() {
    std::memset(gOncePerGame, 0, sizeof gOncePerGame);
}
