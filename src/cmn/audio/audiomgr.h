// The audio manager: the game-side owner of everything audible. It brings
// the interface module, the audio program and the sound banks up for the
// front end (mode 1) or a match (mode 0), keeps the master fade, turns the
// user's volume settings into interface parameters through a fixed mix
// table, pauses and resumes all audio and runs the periodic audio service.
#pragma once

#include <cstdint>

struct AudioEventInstance;

// Memory of the audio start-ups, sized here once.
constexpr std::uint32_t AUDIO_STREAMERBUFFER = 512000; // the interface streamer's block
constexpr int AUDIO_STREAMERCOUNT = 3;
constexpr std::int32_t AUDIO_SERVICEPERIOD = 10; // platform ticks
constexpr std::int32_t AUDIO_SLOWPERIOD = 50;
constexpr std::int32_t AUDIO_FADETICKS = 100;

// Audio modes: 0 in a match, 1 the front end. False when a file is missing
// or damaged or the library refuses it; what loaded stays for the shutdown.
bool AUDIO_InitManager(int mode);
void AUDIO_ShutdownManager();
// The mode of the running manager, -1 when it is not started.
int AUDIO_GetMode();
bool AUDIO_IsStarted();
bool AUDIO_FrontEndBanksLoaded();
void AUDIO_ClearFrontEndBanksLoaded();

// Front-end start (with the service task) and the match's start and stop.
bool AUDIO_Start();
bool AUDIO_StartGameAudio(); // the "_InitLoop_Audio" step
void AUDIO_RegisterSynctasks();
void AUDIO_Stop();

// Master volume in percent (clamped 0..100); false while not started.
bool AUDIO_SetMasterVolume(int percent);
// The master level the fade has reached (0..127) and its target.
int AUDIO_GetMasterTarget();
// The periodic service (every 10 ticks): the fade step, then every 50 ticks
// the crowd update and the arena-music check.
std::int32_t AUDIO_Service(std::int32_t argument, std::int32_t lateness);

bool AUDIO_Pause();
bool AUDIO_Resume();
bool AUDIO_IsPaused();

// Volume settings by kind, value 0..32767 (the parameters' range).
bool AUDIO_SetVolumeSetting(int kind, std::int32_t value);
std::int32_t AUDIO_GetVolumeSetting(int kind);
// A 0..100 user setting on the 0..32767 scale.
std::int32_t AUDIO_VolumePercentToSetting(int percent);

// Mix factors: kinds 0 music, 1 play-by-play, 2 speech, 3 effects, 4 crowd.
float AUDIO_GetMixFactor(int kind);
void AUDIO_ApplyMusicMix();
void AUDIO_ApplyEffectMix();

// The commentary's counter; the reset also clears both music-cue played
// flags and stops the song rotation.
std::int32_t AUDIO_GetCommentCounter();
void AUDIO_BumpCommentCounter();
void AUDIO_ResetCommentState();

// Kept instances, released by their owners or at shutdown.
enum AudioSlot {
    AUDIOSLOT_PAUSE,
    AUDIOSLOT_DUCKER,
    AUDIOSLOT_CHEERLOW,
    AUDIOSLOT_CHEERMED,
    AUDIOSLOT_CHEERHIGH,
    AUDIOSLOT_GOALCHEER,
    AUDIOSLOT_OHLOW,
    AUDIOSLOT_OHHIGH,
    AUDIOSLOT_FIGHTSTART,
    AUDIOSLOT_FIGHTWIN,
    AUDIOSLOT_FIGHTLOSE,
    AUDIOSLOT_ANTHEM,
    AUDIOSLOT_GRUNTS,
    AUDIOSLOT_INTROTUNE,
    AUDIOSLOT_COUNT
};
AudioEventInstance*& AUDIO_Slot(AudioSlot slot);

// The music cues' played flags (43 and 31), reset at every manager start.
bool& AUDIO_MusicCuePlayed(int cue);
// Loads an audio file by its row; null (no disc prompt) when it is missing.
void* AUDIO_LoadRow(int row, std::uint32_t flags, std::uint32_t* size);
// The platform tick count the audio code measures with.
std::int32_t AUDIO_Now();
