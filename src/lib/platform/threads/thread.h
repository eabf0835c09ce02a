// Threads and events of the platform: threads start suspended, get a priority
// on the scale -3..3, and the creator returns only once the thread runs.
#pragma once

#include <cstdint>

namespace sys {
struct Thread;
struct Event;
} // namespace sys

struct THREAD {
    std::uint32_t reserved; // cleared by the owner
    sys::Thread* handle;    // null when there is no thread
    std::uint32_t id;
};

// Record arguments: null means the main thread, THREAD_CURRENT the calling thread.
inline THREAD* const THREAD_CURRENT = reinterpret_cast<THREAD*>(~std::uintptr_t(0));

using ThreadProc = void (*)();
using ThreadArgProc = void (*)(void* arg);

bool THREAD_create(THREAD* record, ThreadProc fn, void* unused, std::uint32_t stacksize,
                   int priority);
bool THREAD_createarg(THREAD* record, ThreadArgProc fn, void* arg, void* unused,
                      std::uint32_t stacksize, int priority);
bool THREAD_setpriority(THREAD* record, int priority);
int THREAD_getpriority(THREAD* record);
void THREAD_initmain();
void THREAD_closemain();
bool THREAD_iscurrent(THREAD* record);
bool THREAD_hasexited(THREAD* record);
bool THREAD_waitexit(THREAD* record, std::int32_t ticks);
// A thread cannot be killed safely here: a running thread is asked to stop
// (its loop polls THREAD_stoprequested) and reported; its handle is closed at
// once either way. THREAD_CURRENT ends the calling thread.
void THREAD_terminate(THREAD* record);
// True in a thread whose stop was requested by THREAD_terminate.
bool THREAD_stoprequested();
void THREAD_close(THREAD* record);
[[noreturn]] void THREAD_exit();
void THREAD_sleep(std::uint32_t milliseconds);
void THREAD_initlock();

struct EVENT {
    std::uint32_t reserved;
    sys::Event* handle;
};

bool EVENT_create(EVENT* event);
void EVENT_signal(EVENT* event);
void EVENT_wait(EVENT* event);
bool EVENT_poll(EVENT* event);
void EVENT_close(EVENT* event);
