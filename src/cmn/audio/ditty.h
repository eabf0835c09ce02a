// Arena ditties and speech ducking. A music cue asks for a category
// (0..44); a stock ditty of that category plays from the ditty archive at
// its offset on the music channel, or a file the user put in the category's
// folder; a few generic tunes follow; the music is lowered under speech.
#pragma once

#include <cstdint>
#include <string>

constexpr int DITTY_CATEGORIES = 45;

// Scans the user's ditties and loads the index and texts; false (ditties
// off) when the index is missing, damaged or not of 45 categories.
bool DITTY_Init();
void DITTY_Shutdown();
bool DITTY_Ready();
// A stock ditty of the category (GENERIC when it has none) that has not
// played since all of them did; -1 when there is none.
std::int32_t DITTY_PickStock(int category);
// A user's ditty of the category by the InGameMusic setting (0 never, 2 four
// times in ten); a category without any falls back to GENERIC except 10,
// 17, 18 and 19. False when none is taken.
bool DITTY_PickImported(int category, std::string* path);
// The music channel's level for music and, setting the fight flag, for fights.
int DITTY_MusicLevel();
int DITTY_FightLevel();
// Shows the texts of a stock ditty; false when it has none.
bool DITTY_ShowInfo(std::int32_t value);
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
// A music cue of a category; false when nothing plays. Except for cue 10 it
// starts the arena check, which keeps three more generic tunes coming.
bool AUDIO_PlayMusicCue(int cue);
// Fades the music channel out over ms, then stops it; ends the arena check.
bool AUDIO_FadeOutMusic(int ms);
// The arena check (every 50 platform ticks): the next generic tune once
// the music is done.
void AUDIO_CheckArenaMusic();
bool DITTY_ArenaCheckActive();
bool DITTY_IsFightMusic();
bool DITTY_IsCue43Playing();
bool DITTY_IsCue31Playing();
// The last preset shown and the last music cue played (-1 none).
int DITTY_LastPresetInfo();
int AUDIO_LastMusicCue();
