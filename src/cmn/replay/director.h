// The presentation director until its scripts are built: its flags and the
// hooks the match flow cues (new play, stoppage, fight), kept so that the
// frame can ask what the director is doing.
#pragma once

#include <cstdint>

struct DirectorState {
    std::int32_t gameplaycalled = 0; // the director has filmed gameplay since the flag was cleared
    std::int32_t scriptplaying = 0;  // a director script plays
    std::int32_t lasthook = -1;      // the last play hook: DirectorCall, -1 none
    std::int32_t ready = 0;          // its set-up ran
    std::int32_t scriptsloaded = 0;  // its script data is loaded
};

void DIR_ClearGameplayCalled();
void DIR_StopScript();
// The hooks at a new play, at a stoppage and at a fight (DirectorCall values).
void DIR_PlayHooks(std::int32_t hook);
// The director's set-up and its script data (init steps).
void DIR_Init();
void DIR_Init2();
void DIR_Tick();  // the director's tick, after the storyteller's
void DIR_Frame(); // the director's frame, after the cameras
const DirectorState& DIR_State();
void DIR_Reset();
