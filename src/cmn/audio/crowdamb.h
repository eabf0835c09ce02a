// Crowd ambience: the crowd's state and its periodic update. The ambience
// itself (levels, chants) comes later; the update already serves the
// delayed crowd "oh".
#pragma once

class CCrowdAudioState {
public:
    static void SetState(int state);
    static int GetState();
};

// The slow audio service's crowd step (every 50 platform ticks).
void CROWD_Update();
void CROWD_ShutdownAmbience();
void CROWD_ResetTotals();
