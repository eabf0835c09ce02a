// The replay system's mode word and its release.
#pragma once

#include <cstdint>

class CReplay {
public:
    // 1 live play; any other value a playback.
    static std::int32_t GetMode();
    static void SetMode(std::int32_t mode);
    // Releases the replay data and returns to mode 0; safe to repeat.
    static void Shutdown();
};

// Starts the replay system for a match in live play (mode 1) with its data
// providers.
void REPLAY_InitForMatch();

// Replay readiness and the replay layer's steps in the tick and the frame.
// No replay is ever played back yet: in live play the player has nothing to
// step, and the frame's recorder step only runs during a playback.
void REPLAY_Ready();
bool REPLAY_IsReady();
void REPLAY_PreTick();
void REPLAY_PlayerStep();
void REPLAY_RecorderFrame();
