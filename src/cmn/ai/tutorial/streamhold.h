// The stream hold: a speech item that must be heard whole (a lesson line, a
// few commentary items) holds the commentary's speech stream. It is armed by
// a request, flushes what the commentary had scheduled, watches the speech
// stream start and finish, and keeps other speech from queueing or starting
// while the held item is pending or playing. The lesson step that waits on
// it learns how the item ended.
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

// State 0 idle, 1 requested, 2 waiting for the speech stream to start,
// 3 playing, 4 given up (the stream did not start), 5 released (cut off by
// other commentary), 6 finished.
struct CStreamHold {
    std::int32_t state = 0;
    std::int32_t stopFirst = 0; // 1: a speech stream still running at the request is stopped first
    std::int32_t tries = 0;     // frames spent waiting without the stream playing

    static bool IsBusy(); // state 1, 2 or 3
    // Arms the hold just before the held item is queued.
    static void Request(std::int32_t flag);
    // Asked by the speech queue before it stores an item: false refuses it.
    // A fresh request flushes the scheduled speech and lets its item through.
    static bool Poll();
    // Once per frame while commentary is on: true while the hold keeps the
    // frame from servicing the commentary itself; false without a hold.
    static bool Update();
    // A handler that must speak at once cuts the held item off.
    static void Release();
};
static_assert(sizeof(CStreamHold) == 12);
bool STREAMHOLD_Create();      // false when it exists already
bool STREAMHOLD_Destroy();     // false when none exists
CStreamHold* STREAMHOLD_Get(); // null when none exists
