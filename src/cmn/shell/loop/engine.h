// The match: start, frame loop, simulation tick and end. The frame and the
// tick call every subsystem's step directly, in order; each step's name can
// be reported to a trace sink.
#pragma once

#include <cstdint>

class TickCues;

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
    std::uint8_t clockHold;     // set by gameplay start: the first tick skips the clock
};
EngineFrameState& ENGINE_FrameState();
void ENGINE_ResetFrameState();

// Receives the name of every step the frame, the tick and the initialisation
// sequence run, in order; none by default.
using EngineStepSink = void (*)(const char* step);
void ENGINE_SetStepSink(EngineStepSink sink);
// Reports a step to the sink, if any.
void ENGINE_Step(const char* step);

// Where the frame takes its ticks from: offline the controller queue's
// packets, online the lockstep queue and the network timer. The controller
// queue's source is the default; the online layer installs its own.
class EngineTickSource {
public:
    virtual ~EngineTickSource() = default;
    // Delivers the next due packet into current; false when none is due.
    virtual bool PacketDue(std::uint8_t* current);
    // The queue's packet time after a tick: the current input time.
    virtual std::int32_t PostTickTime();
    // Online-state bit 3, and the online session's count of pending work.
    virtual bool OnlinePacing() { return false; }
    virtual std::int32_t SessionPending() { return 0; }
    virtual void NetTimerUpdate() {}
    virtual std::int32_t NetTicksDue() { return 0; }
    virtual std::int32_t NetTime() { return 0; }
    // A time of this source's (a packet time, a network time) on the game
    // timer's millisecond clock, which the display clock runs from; the
    // controller queue stamps its packets on that clock already.
    virtual std::int32_t TimerMs(std::int32_t t) { return t; }
};
// nullptr restores the controller queue's source.
void ENGINE_SetTickSource(EngineTickSource* source);

// Presentation's readers of each tick's cues, which the drain step at the end
// of every tick calls before it clears them: by default each owner's reader
// (scene, cameras, director, overlays, in-game menus, game audio,
// storyteller) in that order.
class EngineCueReaders {
public:
    virtual ~EngineCueReaders() = default;
    virtual void Take(const TickCues& cues);
};
// nullptr restores the owners' readers.
void ENGINE_SetCueReaders(EngineCueReaders* readers);
// Hands the cues gathered since the last drain to the readers and clears them.
void ENGINE_DrainCues();
