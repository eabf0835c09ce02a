// The stream hold: a lesson's line must be heard whole before other
// commentary speaks. The lesson step that speaks it arms the hold and then
// waits on it. The match owns the hold's words and runs them on its ticks
// alone: a held line counts as heard a fixed time after its request, so a
// lesson's flow is the same whether the line is heard, silent, or cut off.
// The commentary only reads the hold: it flushes what it had scheduled when
// a request comes, lets the held line through, keeps other speech back
// while the hold lasts, and may cut its own playing of the line off (a goal
// call); that cut ends its own holding back, not the match's hold.
#pragma once

#include <cstdint>

// What the hold asks of the commentary's speech stream (channel 0), which
// sits above it. The default is a silent stream: always done, never playing,
// always idle, nothing to service; the commentary installs its own.
class CStreamHoldSpeech {
public:
    virtual ~CStreamHoldSpeech() = default;
    virtual bool IsStreamDone() { return true; }
    virtual void StopStream() {}
    virtual void FlushSpeech() {}
    virtual bool IsStreamPlaying() { return false; }
    virtual bool IsSpeechStarted() { return false; }
    virtual void ServiceSpeech() {}
    virtual void StartNextSpeech() {}
    virtual bool IsSpeechStreamIdle() { return true; }
};
void STREAMHOLD_SetSpeech(CStreamHoldSpeech* speech); // nullptr restores the default

// A held line counts as heard this many ticks after its request.
constexpr std::int32_t STREAMHOLD_LINETICKS = 90;

// State 0 idle, 1 requested, 2 the line being heard, 6 heard (until the
// waiting step takes it). States 3 (playing), 4 (given up) and 5 (released)
// are the stream's, which the match does not follow: they are never set.
struct CStreamHold {
    std::int32_t state = 0;
    std::int32_t stopFirst = 0; // 1: a speech stream still running at the request is stopped first
    std::int32_t ticks = 0;     // ticks the line has been held

    // The match's: state 1, 2 or 3.
    static bool IsBusy();
    // The match's: arms the hold just before the held line is dispatched.
    static void Request(std::int32_t flag);
    // The match's, once a tick: a request is being heard from the next
    // tick, and heard once held for the line's time.
    static void Tick();

    // The commentary's view: the hold is busy and it has not cut the line
    // off itself.
    static bool IsHolding();
    // Asked by the speech queue before it stores an item: false refuses it.
    // The first item after a request (the held line) is let through, after
    // the scheduled speech is flushed.
    static bool Poll();
    // Once per frame while commentary is on: true while the hold keeps the
    // frame from servicing the commentary itself (it pushes the held line
    // along a few frames until it plays).
    static bool Update();
    // A handler that must speak at once cuts the held line off.
    static void Release();
};
static_assert(sizeof(CStreamHold) == 12);
bool STREAMHOLD_Create();      // false when it exists already
bool STREAMHOLD_Destroy();     // false when none exists
CStreamHold* STREAMHOLD_Get(); // null when none exists
