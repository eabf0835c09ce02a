// The match: start, frame loop, simulation tick and end.
#pragma once

#include <cstdint>

void ENGINE_StartGame();
void ENGINE_DoFrame();
void ENGINE_Frame();
void ENGINE_OnlineFrame();
void ENGINE_SimTick();
void ENGINE_PreTick();
void ENGINE_PostTick();
void GAME_Frame();
void ENGINE_UpdateActors();
void ENGINE_EndGame();
void ENGINE_SetRenderOnly(std::uint8_t flag);

// The frame loop's own state, for the match start and for tests.
struct EngineFrameState {
    std::uint8_t renderPending; // the render step runs only while set
    std::int32_t renderHold;    // frames are not drawn while above 0
    std::uint8_t focusLatch;    // a focus pause was requested and no frame rendered since
    std::int32_t lastNetTime;   // never moves backwards
    std::int32_t inputTime;     // the current input time
    std::uint8_t gameplayReset; // the first tick after gameplay start runs the first pass
};
EngineFrameState& ENGINE_FrameState();
void ENGINE_ResetFrameState();
