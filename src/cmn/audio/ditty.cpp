#include "cmn/audio/ditty.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/streamchan.h"
#include "lib/platform/threads/synctask.h"

#include <cstdint>

namespace {

bool gDitties = false;
bool gDuck = false;   // armed
bool gDucked = false; // the music is lowered
constexpr int kDuckTable[3][2] = {{25, 25}, {45, 45}, {40, 40}};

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
    if (!gDuck) {
        gDucked = false;
        gDuck = true;
    }
}

void DUCK_Disable() {
    if (gDuck) {
        gDucked = false;
        gDuck = false;
    }
}

bool DUCK_IsEnabled() {
    return gDuck;
}

void DUCK_Clear() {
    gDucked = false;
}

bool DUCK_IsDucked() {
    return gDucked;
}

int DUCK_Level(int v, int kind, int surround) {
    if (!gDucked || kind < 0 || kind > 2)
        return v;
    return v - v * kDuckTable[kind][surround > 0 ? 1 : 0] / 100;
}

void AUDIO_StartDucker() {
    if (CROWD_IsSongDuckerOn() || AUDIO_Slot(AUDIOSLOT_GOALCHEER))
        return;
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
    const std::int32_t values[4] = {45, 25, 0, 0};
    AUDIO_Slot(AUDIOSLOT_DUCKER) = AUDIO_StartEvent(AUDIO_NAME("CM_DuckerEvent"), values, 4);
}

void AUDIO_StopDucker() {
    if (!CROWD_IsSongDuckerOn())
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
}

void PBP_DuckForSpeech() {
    if (gDucked || AUDIO_IsPaused())
        return;
    AUDIO_StartDucker();
    const int music = AUDIO_GetStreamVolume(2), announcer = AUDIO_GetStreamVolume(1);
    AUDIO_FadeStreamVolume(2, music - music * 40 / 100, 20);
    AUDIO_FadeStreamVolume(1, announcer - announcer * 45 / 100, 20);
    gDucked = true;
}

void PBP_UnduckAfterSpeech() {
    if (!gDucked || AUDIO_IsPaused())
        return;
    AUDIO_StopDucker();
    const int music = AUDIO_GetStreamVolume(2), announcer = AUDIO_GetStreamVolume(1);
    AUDIO_FadeStreamVolume(2, music * 100 / 60, 20);
    AUDIO_FadeStreamVolume(1, announcer * 100 / 55, 20);
    gDucked = false;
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

// The now-playing texts of the intro tunes and presentation cues (invented).
struct Preset {
    const char* band;
    const char* song;
    const char* album;
};
constexpr Preset kPresets[DITTY_PRESETS] = {
    {"The Zamboni Drivers", "Fresh Sheet", "Morning Skate"},
    {"Blue Line Brass", "Drop the Puck", "Opening Night"},
    {"Glass Rattlers", "Top Shelf", "Overtime Sessions"},
    {"The Five Holes", "Wraparound", "Neutral Zone"},
    {"Penalty Box Choir", "Two for Hooking", "Sin Bin Hymns"},
    {"Crease Patrol", "Stacked Pads", "Between the Pipes"},
    {"Frozen Pond Society", "Cup Parade", "Banner Raising"},
    {"The Icing Calls", "Long Change", "Second Period"},
    {"Faceoff Circle", "Centre Ice", "Anthem Hour"},
};

void DITTY_ShowPresetInfo(int index) {
    gPreset = index;
    if (index < 0 || index >= DITTY_PRESETS)
        return;
    const Preset& p = kPresets[index];
    CSongInfo::ShowSong(p.band, p.song, p.album);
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
