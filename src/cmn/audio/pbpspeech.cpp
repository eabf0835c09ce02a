#include "cmn/audio/pbpspeech.h"

#include "cmn/audio/commentary.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/speech.h"

#include <cstring>

namespace {

bool gEnabled = false;
bool gLoaded = false;
bool gOncePerGame[2][18];

std::uint32_t timeSource() {
    return std::uint32_t(TIMER_getcount());
}

// The play-by-play channel: no line bank or index is loaded yet, so it has
// no lines and an empty bank table.
void openPbp(std::int32_t channel, bool frontend) {
    if (PBP_IsCommentaryOn())
        return;
    PBP_CreateTokenList(25, frontend);
    PBP_ResetSpeechState(channel, frontend);
    PBP_SetCommentaryOn(true);
}

} // namespace

void PBP_SetSpeechEnabled(bool enabled) {
    gEnabled = enabled;
}

bool PBP_SpeechEnabled() {
    return gEnabled;
}

bool PBP_LoadSpeechBanks(bool frontend) {
    if (gLoaded)
        return true;
    const std::int32_t rate = SPEECH_datarate(22050, 16, 1);
    // A new seed at every load: each game draws other recordings.
    ShellSettings& settings = *SHELL_Settings();
    settings.pbpSeed = settings.pbpSeed ? settings.pbpSeed + 1 : timeSource() | 1u;
    SPEECH_init(PBP_OnPlay, settings.pbpSeed, rate);
    SPEECH_gethost()->time = timeSource;
    SPEECH_settagcallbacks(PBP_OnTagEvaluate, PBP_OnTagReport);
    SPEECH_setrequestfilter(PBP_OnRequestFilter);
    openPbp(0, frontend);
    gLoaded = true;
    return true;
}

void PBP_UnloadSpeechBanks() {
    if (!gLoaded)
        return;
    SPEECH_shutdown();
    PBP_FreeTokenList();
    PBP_SetCommentaryOn(false);
    gLoaded = false;
}

bool PBP_SpeechBanksLoaded() {
    return gLoaded;
}

void PBP_ResetOncePerGameFlags() {
    std::memset(gOncePerGame, 0, sizeof gOncePerGame);
}

const SpeechBankEntry* PBP_FindTableEntry(std::int32_t) {
    return nullptr;
}

std::int32_t PBP_GetSpeechBank() {
    return PBP_IsCommentaryOn() ? 0 : -1;
}

std::int32_t PBP_GetSpeechIndex() {
    return PBP_IsCommentaryOn() ? 0 : -1;
}
