// Replay transitions: the record of the transition that covers a cut between
// live play and a replay. The player (gamecam/transplay.h) starts them from
// channel 14's numbers, runs their frames and draws them; this record is what
// the rest of the presentation asks (is one running, which is loaded) and the
// preload hint the replays leave for it. Display only.
#pragma once

#include <cstdint>

constexpr int TRANS_NUMBERS = 28; // transition numbers 0..27

struct TransitionState {
    std::int32_t current = 0;      // the transition playing, 0 none
    std::int32_t fade = 0;         // the fade level, 0..255
    std::int32_t wipe = 0;         // 1 while the row's model animates the cut
    std::int32_t loaded = 0;       // the number whose model row 0 holds, 0 none
    std::int32_t pendingLoad = 0;  // loaded once the old data is freed
    std::int32_t preloadHint = 0;  // loaded ahead while none plays, 0 none
    std::int32_t captureTime = -1; // camera clock in ticks (30 a second), -1 never
    std::int32_t captures = 0;     // snapshots asked of the scene
    std::int32_t loads = 0;        // transition archives read
    std::int32_t started = 0;      // transitions started
    std::int32_t frames = 0;       // frames the current transition has run
};

// True while a transition plays (also without a picture to show).
bool TRANS_IsRunning();
// The transition the draw step loads ahead while none plays (0 none).
void TRANS_SetPreloadHint(int transition);
int TRANS_PreloadHint();
const TransitionState& TRANS_State();
TransitionState& TRANS_Edit(); // the player's
void TRANS_ResetState();
