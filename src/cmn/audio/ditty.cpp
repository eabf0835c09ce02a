#include "cmn/audio/ditty.h"

#include "cmn/audio/streamchan.h"
#include "lib/platform/threads/synctask.h"

#include <cstdint>

namespace {

bool gDitties = false;
bool gDuck = false;

} // namespace

bool DITTY_Init() {
    gDitties = true;
    return true;
}

void DITTY_Shutdown() {
    gDitties = false;
}

bool DITTY_Ready() {
    return gDitties;
}

void DUCK_Enable() {
    gDuck = true;
}

void DUCK_Disable() {
    gDuck = false;
}

bool DUCK_IsEnabled() {
    return gDuck;
}

namespace {

int gPreset = -1;
int gCue = -1;

std::int32_t stopMusicTask(std::int32_t, std::int32_t) {
    AUDIO_StopStream(2);
    SYNCTASK_remove(stopMusicTask);
    return 0;
}

} // namespace

void DITTY_ShowPresetInfo(int index) {
    gPreset = index;
}

void AUDIO_PlayMusicCue(int cue) {
    gCue = cue;
}

bool AUDIO_FadeOutMusic(int ms) {
    if (AUDIO_IsStreamPlaying(2)) {
        AUDIO_FadeStreamVolume(2, 0, ms);
        SYNCTASK_add(stopMusicTask, 1, ms / 16);
    }
    return true;
}

void DITTY_CheckArenaMusic() {}

bool DITTY_IsFightMusic() {
    return false;
}

int DITTY_LastPresetInfo() {
    return gPreset;
}

int AUDIO_LastMusicCue() {
    return gCue;
}
