/*
 * Calls registered callbacks in priority order on each Run and passes the time since their last
 * call. Tasks live in a fixed array of slots: m_free holds the unused indices, and a used slot is
 * linked into the active or the inactive list depending on whether its mode mask meets the current
 * mode. SetMode moves tasks between the two lists, and removals made during Run wait until its
 * walk has finished.
 */
#include "lib/platform/threads/taskscheduler.h"

#include <cstring>

namespace {
CTaskScheduler* g_scheduler = nullptr;
}

CTaskScheduler::CTaskScheduler(std::uint32_t modemask) {
    m_active = m_inactive = List{0, nullptr, nullptr};
    std::memset(m_slots, 0, sizeof m_slots);
    for (int i = 0; i < kSlots; ++i)
        m_free[i] = kSlots - 1 - i; // popped from the end: 0 first
    m_freecount = kSlots;
    m_running = false;
    m_frames = 0;
    // Set before ResetClock, which starts the stopwatches of the mode's bits.
    m_mode = m_requestedmode = modemask;
    ResetClock();
    g_scheduler = this;
}

CTaskScheduler::~CTaskScheduler() {
    // A scheduler constructed later has taken over the pointer and must keep it.
    if (g_scheduler == this)
        g_scheduler = nullptr;
}

CTaskScheduler* CTaskScheduler::Get() {
    return g_scheduler;
}

void CTaskScheduler::unlink(List& list, CTask* task) {
    if (task->prev)
        task->prev->next = task->next;
    else
        list.head = task->next;
    if (task->next)
        task->next->prev = task->prev;
    else
        list.tail = task->prev;
    task->next = task->prev = nullptr;
    --list.count;
}

// After the tasks of equal or lower priority value.
void CTaskScheduler::insertbypriority(CTask* task) {
    CTask* after = nullptr;
    // With priorities 5, 10, 12 and a new 10, the walk passes 5 and 10 and stops at 12, so the new
    // task goes just before 12.
    for (CTask* t = m_active.head; t && t->priority <= task->priority; t = t->next)
        after = t;
    task->prev = after;
    task->next = after ? after->next : m_active.head;
    if (task->next)
        task->next->prev = task;
    else
        m_active.tail = task;
    if (after)
        after->next = task;
    else
        m_active.head = task;
    ++m_active.count;
}

void CTaskScheduler::pushinactive(CTask* task) {
    task->prev = nullptr;
    task->next = m_inactive.head;
    if (m_inactive.head)
        m_inactive.head->prev = task;
    else
        m_inactive.tail = task;
    m_inactive.head = task;
    ++m_inactive.count;
}

CTask* CTaskScheduler::AddTask(TaskFn callback, const char* name, std::int32_t priority,
                               std::uint32_t modemask) {
    if (m_freecount == 0)
        return nullptr;
    CTask* task = &m_slots[m_free[--m_freecount]];
    std::memset(task, 0, sizeof *task);
    // Copies at most 35 characters; the zeroed last byte ends the name.
    std::strncpy(task->name, name ? name : "", sizeof task->name - 1);
    task->priority = priority;
    task->callback = callback;
    task->modemask = modemask;
    task->enabled = 1;
    task->alive = 1;
    task->lastrun = m_frame.m_seconds;
    if (modemask & m_mode)
        insertbypriority(task);
    else
        pushinactive(task);
    return task;
}

void CTaskScheduler::RemoveTask(CTask* task) {
    if (!task || !task->alive)
        return;
    // Cleared first so that a repeated removal does nothing while the slot is unused, and Run does
    // not call the task later in the same pass.
    task->alive = 0;
    if (m_running)
        return; // Run unlinks it at the end of the pass
    // A task outside the mode sits in the inactive list.
    bool active = false;
    for (CTask* t = m_active.head; t; t = t->next)
        active |= t == task;
    unlink(active ? m_active : m_inactive, task);
    m_free[m_freecount++] = int(task - m_slots);
}

void CTaskScheduler::Run() {
    m_running = true;
    ++m_frames;
    m_frame.Tick();
    for (CStopwatch& w : m_modes)
        w.Tick();
    float now = m_frame.m_seconds;
    for (CTask* task = m_active.head; task;) {
        CTask* next = task->next;
        if (task->enabled && task->alive) {
            float elapsed = now - task->lastrun;
            // The mode is compared as a whole: in mode 1 or 0x200 a step of 0.004 s passes
            // unchanged, and in the others it is raised to 0.008333334, about 1/120 s. No callback
            // gets a zero or negative step.
            if (m_mode == 1 || m_mode == 0x200) {
                if (elapsed <= 0.0f)
                    elapsed = 0.0001f;
            } else if (elapsed <= 0.008333334f) {
                elapsed = 0.008333334f;
            }
            task->lastrun = now;
            task->callback(task, now, elapsed);
        }
        task = next;
    }
    // Tasks removed by callbacks keep their links until here, so the walk above can pass through
    // them.
    for (CTask* task = m_active.head; task;) {
        CTask* next = task->next;
        if (!task->alive) {
            unlink(m_active, task);
            m_free[m_freecount++] = int(task - m_slots);
        }
        task = next;
    }
    // A mode that a callback writes to m_requestedmode waits until the tasks of this pass have
    // run.
    if (m_requestedmode != m_mode)
        SetMode(m_requestedmode);
    m_running = false;
}

void CTaskScheduler::SetMode(std::uint32_t mask) {
    m_mode = m_requestedmode = mask;
    for (int bit = 0; bit < kModes; ++bit) {
        if (mask & (1u << bit))
            m_modes[bit].Start();
        else
            m_modes[bit].Pause();
    }
    for (CTask* task = m_active.head; task;) {
        CTask* next = task->next;
        if (!(task->modemask & mask)) {
            unlink(m_active, task);
            pushinactive(task);
        }
        task = next;
    }
    for (CTask* task = m_inactive.head; task;) {
        CTask* next = task->next;
        // The test is the opposite of the one above, so a task just moved out is not moved back.
        if (task->modemask & mask) {
            unlink(m_inactive, task);
            insertbypriority(task);
        }
        task = next;
    }
}

void CTaskScheduler::ResetClock() {
    m_frame.Reset();
    for (CStopwatch& w : m_modes)
        w.Reset();
    // The frame stopwatch restarts at 0; an older lastrun would make the next elapsed time
    // negative.
    for (CTask& t : m_slots)
        t.lastrun = m_frame.m_seconds;
    m_frame.Start();
    for (int bit = 0; bit < kModes; ++bit)
        if (m_mode & (1u << bit))
            m_modes[bit].Start();
}
