#include "lib/platform/threads/synctask.h"

#include "lib/platform/core/print.h"
#include "lib/platform/threads/timer.h"

#include <atomic>

namespace {

struct SyncTask {
    SyncTaskFn callback; // null = free slot
    std::int32_t period; // ticks
    std::int32_t due;    // scheduler clock
    std::int32_t busy;   // set while its callback runs
};

SyncTask g_tasks[SYNCTASK_SLOTS];
std::atomic<int> g_adding{0};
std::int32_t g_lastservice = 0;

} // namespace

void SYNCTASK_add(SyncTaskFn fn, std::int32_t period, std::int32_t delay) {
    if (period == -1)
        period = 0;
    else if (period == 0)
        period = 1;
    // Adds running at the same time on other threads skip the free slots
    // that the earlier ones take.
    int skip = g_adding.fetch_add(1);
    SyncTask* chosen = nullptr;
    for (SyncTask& t : g_tasks) {
        if (t.callback == fn)
            chosen = &t;
        else if (!chosen && !t.callback) {
            if (skip == 0)
                chosen = &t;
            else
                --skip;
        }
    }
    if (chosen) {
        chosen->callback = fn;
        chosen->period = period;
        chosen->due = TIMER_getsyncclock() + delay;
        chosen->busy = 0;
    } else {
        REPORT_error("SYNCTASK_add - LIST FULL\n");
    }
    g_adding.fetch_sub(1);
}

void SYNCTASK_remove(SyncTaskFn fn) {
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
