// The automatic replays until they are built: the manager's record of a
// pending request and a playing replay, and the replay director's state.
// Nothing starts a replay yet, so none plays; the match flow's cues still
// reach them in order.
#pragma once

#include <cstdint>

class CAutoReplayManager {
public:
    std::int32_t playing = 0;   // non-zero while an automatic replay plays
    std::int32_t pending = 0;   // a replay request waits for the stoppage
    std::int32_t stoppages = 0; // stoppage hooks seen this match
    std::int32_t started = 0;   // the match's bookkeeping started

    static CAutoReplayManager& Get();
    static void Init();    // the init step: a fresh manager, answering the match
    static void Release(); // at teardown
    void StartMatch();     // the match's bookkeeping, after the initialisation
    void Stoppage();       // the stoppage hook
    void Cancel();         // releases the pending request
    void EndReplay();      // ends the playing replay
    void Tick();           // the automatic-replay tick
    void FrameUpdate();    // the per-frame update
};

class CAutoReplayDirector {
public:
    std::int32_t resets = 0; // script state and both replay-camera slots reset
    static CAutoReplayDirector& Get();
    void Reset();
};
