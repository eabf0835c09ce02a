// Arena ditties and speech ducking.
#pragma once

// Loads the ditty tables; false when they cannot be read.
bool DITTY_Init();
void DITTY_Shutdown();
bool DITTY_Ready();
// Arms and disarms the ducking of music under speech (each clears the
// ducked state); DUCK_Clear only clears it.
void DUCK_Enable();
void DUCK_Disable();
bool DUCK_IsEnabled();
void DUCK_Clear();
bool DUCK_IsDucked();
// A music level while ducked: v - v x table[kind][surround] / 100 (kinds 0
// 25 %, 1 45 % (fights), 2 40 %; surround index 0 or 1), else v.
int DUCK_Level(int v, int kind, int surround);
// The ducker event under speech, unless the song ducker or a goal cheer holds.
void AUDIO_StartDucker();
void AUDIO_StopDucker();

// The nine preset now-playing texts: index 0..8 shows its triple; other
// indexes show nothing.
constexpr int DITTY_PRESETS = 9;
void DITTY_ShowPresetInfo(int index);
// Music cues and the arena check (least forms until the arena music is built).
void AUDIO_PlayMusicCue(int cue);
// Fades the music channel out over ms, then stops it.
bool AUDIO_FadeOutMusic(int ms);
void DITTY_CheckArenaMusic();
bool DITTY_IsFightMusic();
// The last preset shown and the last music cue played (-1 none).
int DITTY_LastPresetInfo();
int AUDIO_LastMusicCue();
