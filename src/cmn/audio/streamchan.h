// The game's four stream channels on the library's stream players:
// 0 play-by-play, 1 rink announcer, 2 music, 3 names and rule calls.
#pragma once

constexpr int AUDIO_STREAMCHANNELS = 4;

// Creates the channels with memory from the given heap; true when ready.
bool AUDIO_StartStreams(int heap);
void AUDIO_StopStreams();
bool AUDIO_StreamsReady();
// Remembers the channel's volume (clamped to 0..100); -1 when not ready or no such channel.
int AUDIO_SetStreamVolume(int channel, int volume);
// The remembered volume, 0 when not ready.
int AUDIO_GetStreamVolume(int channel);
