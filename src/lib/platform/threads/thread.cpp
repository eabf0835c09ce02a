/*
 * Puts the THREAD and EVENT calls on top of the sys layer. A creator fills a start record on its
 * own stack, starts the thread suspended, stores its handle and id, sets the priority, resumes it
 * and waits until the new thread has copied the record. A null record stands for the main thread,
 * which THREAD_initmain has to record first, from that thread. THREAD_initlock makes creators take
 * turns, and exit functions undo both set-ups.
 */
#include "lib/platform/threads/thread.h"

#include "lib/platform/core/exitfunc.h"
#include "lib/platform/core/print.h"
#include "lib/platform/threads/critsec.h"
#include "lib/platform/threads/timer.h"
#include "sys/clock.h"
#include "sys/event.h"
#include "sys/thread.h"

#include <atomic>

namespace {

// What a null record resolves to. Until THREAD_initmain has run the handle is null, so priority
// changes report false and the priority reads 0.
struct MainThread {
    std::uint32_t id = 0;
    sys::Thread* handle = nullptr;
    bool recorded = false;
} g_main;

void nocreatelock(int) {}

CritSec g_createlock;
void createlock(int entering) {
    if (entering)
        CRITSEC_enter(&g_createlock);
    else
        CRITSEC_leave(&g_createlock);
}
// Called with 1 before a start and 0 after it. It begins as a no-op, so threads can be created
// before THREAD_initlock.
void (*g_createhook)(int) = nocreatelock;
bool g_lockmade = false;

// Lives on the creator's stack until the new thread has cleared notstarted.
struct StartRecord {
    std::atomic<int> notstarted{1};
    ThreadProc fn = nullptr;
    ThreadArgProc argfn = nullptr;
    void* arg = nullptr;
};

void threadentry(void* p) {
    // Everything is copied to locals before notstarted is cleared: from then on the creator may
    // return, and its stack frame with the record is gone.
    StartRecord* start = static_cast<StartRecord*>(p);
    ThreadProc fn = start->fn;
    ThreadArgProc argfn = start->argfn;
    void* arg = start->arg;
    start->notstarted.store(0, std::memory_order_release);
    if (argfn)
        argfn(arg);
    else
        fn();
}

bool startthread(THREAD* record, StartRecord& start, std::uint32_t stacksize, int priority) {
    // Held until the new thread has taken its arguments. The thread clears notstarted before its
    // procedure runs, so a procedure that creates threads itself waits here without a deadlock.
    g_createhook(1);
    bool ok = false;
    sys::Thread* t = sys::thread_start(threadentry, &start, stacksize, true);
    if (t) {
        // Stored before the resume: THREAD_setpriority finds the thread through this handle, and
        // the new thread may read its own record.
        record->handle = t;
        record->id = sys::thread_id(t);
        THREAD_setpriority(record, priority);
        sys::thread_resume(t);
        while (start.notstarted.load(std::memory_order_acquire))
            THREAD_sleep(1);
        ok = true;
    }
    g_createhook(0);
    return ok;
}

bool iscurrentrecord(THREAD* record) {
    return record == THREAD_CURRENT;
}

// Out of range falls back to normal rather than to the nearest end: 5 gives 0, not 3.
int clampscale(int priority) {
    return priority >= -3 && priority <= 3 ? priority : 0;
}

} // namespace

bool THREAD_create(THREAD* record, ThreadProc fn, void*, std::uint32_t stacksize, int priority) {
    StartRecord start;
    start.fn = fn;
    return startthread(record, start, stacksize, priority);
}

bool THREAD_createarg(THREAD* record, ThreadArgProc fn, void* arg, void*, std::uint32_t stacksize,
                      int priority) {
    StartRecord start;
    start.argfn = fn;
    start.arg = arg;
    return startthread(record, start, stacksize, priority);
}

bool THREAD_setpriority(THREAD* record, int priority) {
    int scale = clampscale(priority);
    // THREAD_CURRENT is a marker, not an address, so it is ruled out before the record is read.
    if (iscurrentrecord(record)) {
        sys::current_thread_set_priority(scale);
        return true;
    }
    sys::Thread* t = record ? record->handle : g_main.handle;
    if (!t)
        return false;
    sys::thread_set_priority(t, scale);
    return true;
}

int THREAD_getpriority(THREAD* record) {
    if (iscurrentrecord(record))
        return sys::current_thread_priority();
    sys::Thread* t = record ? record->handle : g_main.handle;
    return t ? sys::thread_priority(t) : 0;
}

void THREAD_initmain() {
    if (g_main.recorded)
        return;
    g_main.id = sys::current_thread_id();
    g_main.handle = sys::thread_adopt_current();
    g_main.recorded = true;
    EXITFUNC_add(THREAD_closemain);
}

void THREAD_closemain() {
    sys::thread_release(g_main.handle);
    g_main = MainThread{};
}

bool THREAD_iscurrent(THREAD* record) {
    if (iscurrentrecord(record))
        return true;
    std::uint32_t id = record ? record->id : g_main.id;
    // Without a recorded main thread its id is just the initial 0 and must not be compared.
    if (!record && !g_main.recorded)
        return false;
    return id == sys::current_thread_id();
}

// A record without a handle also reads as not exited.
bool THREAD_hasexited(THREAD* record) {
    if (!record || iscurrentrecord(record))
        return false;
    return record->handle && sys::thread_exited(record->handle);
}

// Zero ticks wait without limit. Otherwise the limit is measured with TIMER_getcount, so it needs
// a running timer to expire.
bool THREAD_waitexit(THREAD* record, std::int32_t ticks) {
    std::int32_t start = TIMER_getcount();
    while (!THREAD_hasexited(record)) {
        if (ticks != 0 && TIMER_getcount() - start >= ticks)
            return false;
        sys::yield();
    }
    return true;
}

void THREAD_terminate(THREAD* record) {
    if (iscurrentrecord(record))
        THREAD_exit();
    if (!record || !record->handle)
        return;
    if (!sys::thread_exited(record->handle)) {
        sys::thread_request_stop(record->handle);
        PRINT(PRINT_ALERT, "THREAD_terminate - THREAD %u STILL RUNNING, STOP REQUESTED\n",
              record->id);
    }
    THREAD_close(record);
}

bool THREAD_stoprequested() {
    return sys::thread_stop_requested();
}

void THREAD_close(THREAD* record) {
    if (!record || iscurrentrecord(record))
        return;
    // The main thread's handle is left to THREAD_closemain.
    sys::thread_release(record->handle);
    record->handle = nullptr;
}

void THREAD_exit() {
    sys::thread_exit();
}

void THREAD_sleep(std::uint32_t milliseconds) {
    sys::sleep_ms(milliseconds);
}

namespace {
void deletecreatelock() {
    // The hook goes back to the no-op before the section is deleted, so a later creator does not
    // enter a deleted section.
    g_createhook = nocreatelock;
    CRITSEC_delete(&g_createlock);
    g_lockmade = false;
}
} // namespace

void THREAD_initlock() {
    if (g_lockmade)
        return;
    CRITSEC_init(&g_createlock);
    g_createhook = createlock;
    g_lockmade = true;
    EXITFUNC_add(deletecreatelock);
}

bool EVENT_create(EVENT* event) {
    event->handle = sys::event_create();
    return event->handle != nullptr;
}

void EVENT_signal(EVENT* event) {
    if (event->handle)
        sys::event_signal(event->handle);
}

// Returns at once when the event has no handle.
void EVENT_wait(EVENT* event) {
    if (event->handle)
        sys::event_wait(event->handle);
}

bool EVENT_poll(EVENT* event) {
    return event->handle && sys::event_poll(event->handle);
}

void EVENT_close(EVENT* event) {
    sys::event_destroy(event->handle);
    event->handle = nullptr;
}
