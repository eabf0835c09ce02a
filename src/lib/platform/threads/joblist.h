// Job lists: long work cut into jobs that are stepped a little every frame
// by the "TASKSCHEDULER" task of the frame task scheduler.
#pragma once

#include "lib/platform/memory/mem.h"

#include <cstdint>

class CJob : public MemObject {
public:
    virtual ~CJob() = default;
    virtual void Step(float elapsed) = 0;
    // The job is finished at 1.0 or more.
    virtual float Progress() = 0;
};

class CJobList : public MemObject {
public:
    explicit CJobList(std::int32_t capacity);
    ~CJobList();

    // The list takes the job and returns its index; -1 when the list is full
    // (the job then stays the caller's).
    std::int32_t Push(CJob* job);
    void Step(float elapsed);
    bool IsDone() const { return m_current == m_count; }
    // Deletes the remaining jobs and frees the array.
    void Clear();

    CJobList* m_next; // in the job queue
    CJobList* m_prev;
    CJob** m_jobs;
    std::int32_t m_count;
    std::int32_t m_capacity;
    std::int32_t m_current;
};

struct CTask;

struct JobQueue {
    std::int32_t count;
    CJobList* first;
    CJobList* last;
    CTask* task;
};

void JOBQUEUE_init();
JobQueue* JOBQUEUE_get();
void JOBQUEUE_add(CJobList* list);
void JOBQUEUE_step(CTask* task, float now, float elapsed);
void JOBQUEUE_shutdown();
// The routine that posts an application message; the application message
// queue installs it (the job queue posts message 39 when it runs empty).
using JobQueuePostFn = void (*)(std::uint32_t id, bool immediate);
void JOBQUEUE_setpostroutine(JobQueuePostFn post);
