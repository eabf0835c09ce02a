// The application's two audio start-ups and shutdowns (front end and match):
// the sound heap, the library, the interface registry and the game's audio
// layers brought up and down in a fixed order.
#pragma once

#include <cstdint>

constexpr std::uint32_t AUDIO_SOUNDHEAP = 0x5f000;

// False when a mode query fails or a game audio layer does not start.
bool AUDIO_StartupFrontEnd();
void AUDIO_ShutdownFrontEnd();
// Goes on without the library when the mode query fails; false when a game
// audio layer does not start or the rink effects are refused.
bool AUDIO_StartupGame();
void AUDIO_ShutdownGame();
// The sound heap while a start-up holds it.
void* AUDIO_SoundHeap();
