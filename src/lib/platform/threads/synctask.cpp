#include "lib/platform/threads/synctask.h"

#include "lib/platform/core/print.h"
#include "lib/platform/threads/timer.h"

#include <atomic>
#include <mutex>

namespace {

// Adds and removes may come from any thread while the main thread services:
// the fields are atomic, and a slot's callback is published last.
struct SyncTask {
    std::atomic<SyncTaskFn> callback{nullptr}; // null = free slot
    std::atomic<std::int32_t> period{0};       // ticks
    std::atomic<std::int32_t> due{0};          // scheduler clock
    std::atomic<std::int32_t> busy{0};         // set while its callback runs
};

SyncTask g_tasks[SYNCTASK_SLOTS];
// Adds and removes claim and free slots one at a time.
std::mutex g_slotlock;
std::int32_t g_lastservice = 0;

} // namespace

void SYNCTASK_add(SyncTaskFn fn, std::int32_t period, std::int32_t delay) {
    if (period == -1)
        period = 0;
    else if (period == 0)
        period = 1;
    std::lock_guard<std::mutex> guard(g_slotlock);
    SyncTask* chosen = nullptr;
    for (SyncTask& t : g_tasks) {
        const SyncTaskFn in = t.callback.load();
        if (in == fn) {
            chosen = &t;
            break;
        }
        if (!chosen && !in)
            chosen = &t;
    }
    if (chosen) {
        chosen->period = period;
        chosen->due = TIMER_getsyncclock() + delay;
        chosen->busy = 0;
        chosen->callback = fn;
    } else {
        REPORT_error("SYNCTASK_add - LIST FULL\n");
    }
}

void SYNCTASK_remove(SyncTaskFn fn) {
    std::lock_guard<std::mutex> guard(g_slotlock);
    for (SyncTask& t : g_tasks) {
        if (t.callback == fn) {
            t.callback = nullptr;
            return;
        }
    }
}

std::int32_t SYNCTASK_service(std::int32_t argument) {
    std::int32_t clock = TIMER_getsyncclock();
    g_lastservice = clock;
    std::int32_t result = 0;
    for (SyncTask& t : g_tasks) {
        SyncTaskFn fn = t.callback;
        if (!fn || clock - t.due < 0 || t.busy)
            continue;
        t.busy = 1;
        result |= fn(argument, clock - t.due);
        // The task may have removed itself, and its slot may be someone else's now.
        if (t.callback == fn) {
            t.due = t.period + TIMER_getsyncclock();
            t.busy = 0;
        }
    }
    return result;
}
