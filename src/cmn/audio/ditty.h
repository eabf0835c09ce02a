// Arena ditties and speech ducking.
#pragma once

// Loads the ditty tables; false when they cannot be read.
bool DITTY_Init();
void DITTY_Shutdown();
bool DITTY_Ready();
// Arms and disarms the ducking of music under speech.
void DUCK_Enable();
void DUCK_Disable();
bool DUCK_IsEnabled();

// Music cues, the arena check and the ditties' preset texts (least forms
// until the arena music is built).
void DITTY_ShowPresetInfo(int index);
void AUDIO_PlayMusicCue(int cue);
// Fades the music channel out over ms, then stops it.
bool AUDIO_FadeOutMusic(int ms);
void DITTY_CheckArenaMusic();
bool DITTY_IsFightMusic();
// The last preset shown and the last music cue played (-1 none).
int DITTY_LastPresetInfo();
int AUDIO_LastMusicCue();
