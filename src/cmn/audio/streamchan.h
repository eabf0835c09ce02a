// The game's four stream channels on the library's stream players:
// 0 play-by-play, 1 rink announcer (the front end's menu music), 2 music,
// 3 names and rule calls; the song rotation that plays the ten songs in a
// match's breaks, and the song ducker that holds the crowd under them.
#pragma once

#include <cstdint>

constexpr int AUDIO_STREAMCHANNELS = 4;
constexpr int AUDIO_SONGCOUNT = 10;
constexpr int AUDIO_FIRSTSONGROW = 254;

struct AudioStreamChannelSize {
    int requests, blocks;
    std::uint32_t ringBytes;
};
constexpr AudioStreamChannelSize AUDIO_StreamChannelSizes[AUDIO_STREAMCHANNELS] = {
    {64, 300, 131072},
    {16, 300, 131072},
    {16, 500, 131072},
    {8, 100, 65536},
};

// Creates the channels with memory from the given pool; true when all four
// exist (channels made before a failure stay).
bool AUDIO_StartStreams(int heap);
void AUDIO_StopStreams();
// An unpaced run (a headless match played as fast as it goes) does not wait
// for the players to wind down when the streams stop: the library stops each
// player as it destroys it, and nobody listens.
void AUDIO_SetUnpacedStreams(bool on);
bool AUDIO_StreamsReady();
// 0, -1 not ready or no such channel, -4 refused by the library.
int AUDIO_PlayStream(int channel, const char* path, std::uint32_t offset);
int AUDIO_PlayStreamRow(int channel, int row, std::uint32_t offset);
// 0, -1 not ready, -3 failure.
int AUDIO_StopStream(int channel);
int AUDIO_StopAllStreams();
// Volume 0..100 (clamped and remembered); 0, -1 not ready, -5 negative time, -3 failure.
int AUDIO_FadeStreamVolume(int channel, int volume, int ms);
int AUDIO_SetStreamVolume(int channel, int volume);
// The remembered volume, 0 when not ready.
int AUDIO_GetStreamVolume(int channel);
struct SndStreamStatus;
int AUDIO_GetStreamStatus(int channel, SndStreamStatus* out);
bool AUDIO_IsStreamPlaying(int channel);
// No request left, or the last one finished or within 500 ms of its end.
bool AUDIO_IsStreamDone(int channel);
// The channel's stream player, -1 when none.
int AUDIO_StreamPlayer(int channel);
void AUDIO_HoldStreams();
void AUDIO_ReleaseStreams();

// The song rotation's periodic task and its stop.
std::int32_t AUDIO_RotateSongs(std::int32_t argument, std::int32_t lateness);
void AUDIO_StopSongRotation();
// The stream row of the song played last, -1 before the first.
int AUDIO_LastSongRow();

void CROWD_StartSongDucker();
void CROWD_StopSongDucker();
bool CROWD_IsSongDuckerOn();

struct AudioSong {
    const char* band;
    const char* song;
    const char* album;
};
extern const AudioSong AUDIO_Songs[AUDIO_SONGCOUNT];
