// The frame task scheduler: named per-frame tasks run in priority order,
// filtered by a mode mask, timed by stopwatches.
#pragma once

#include "lib/platform/threads/stopwatch.h"

#include <cstdint>

struct CTask;
// callback(task, now, elapsed): seconds on the frame stopwatch
using TaskFn = void (*)(CTask* task, float now, float elapsed);

struct CTask {
    CTask* next;
    CTask* prev;
    std::int32_t enabled;  // 1 when added
    std::int32_t priority; // smaller runs first
    TaskFn callback;
    std::uint32_t modemask;
    float lastrun; // seconds on the frame stopwatch
    char name[36];
    std::uint8_t alive; // cleared by RemoveTask
};

class CTaskScheduler {
public:
    static constexpr int kSlots = 16;
    static constexpr int kModes = 11;

    explicit CTaskScheduler(std::uint32_t modemask);
    ~CTaskScheduler();
    static CTaskScheduler* Get();

    // Null when all slots are taken.
    CTask* AddTask(TaskFn callback, const char* name, std::int32_t priority,
                   std::uint32_t modemask);
    void RemoveTask(CTask* task);
    void Run();
    void SetMode(std::uint32_t mask);
    void ResetClock();

    struct List {
        std::int32_t count;
        CTask* head;
        CTask* tail;
    };
    List m_active;
    List m_inactive;
    CTask m_slots[kSlots];
    std::int32_t m_free[kSlots];
    std::int32_t m_freecount;
    CStopwatch m_frame;
    CStopwatch m_modes[kModes];
    bool m_running;
    std::uint32_t m_mode;
    std::uint32_t m_requestedmode; // Run switches to it when it differs
    std::uint32_t m_frames;

private:
    void insertbypriority(CTask* task);
    void pushinactive(CTask* task);
    static void unlink(List& list, CTask* task);
};
