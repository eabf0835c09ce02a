/*
 * Spreads long work over many calls: JOBQUEUE_step gives each queued CJobList one step, and the
 * list passes it to its first unfinished job. Jobs within a list therefore run in sequence while
 * the lists advance side by side. JOBQUEUE_init must come before JOBQUEUE_add, which does nothing
 * without a queue. Ownership nests: the queue deletes its lists, and a list deletes its jobs.
 */
#include "lib/platform/threads/joblist.h"

#include "lib/platform/threads/taskscheduler.h"

#include <cstring>

CJobList::CJobList(std::int32_t capacity)
    : m_next(nullptr), m_prev(nullptr), m_jobs(nullptr), m_count(0), m_capacity(capacity),
      m_current(0) {
    m_jobs = static_cast<CJob**>(MEM_newarray(sizeof(CJob*) * std::size_t(capacity)));
    if (m_jobs)
        std::memset(m_jobs, 0, sizeof(CJob*) * std::size_t(capacity));
}

CJobList::~CJobList() {
    Clear();
}

std::int32_t CJobList::Push(CJob* job) {
    if (!m_jobs || m_count >= m_capacity)
        return -1; // full: the job stays the caller's
    m_jobs[m_count] = job;
    return m_count++;
}

void CJobList::Step(float elapsed) {
    // A null entry counts as finished; without the skip it would be dereferenced below.
    while (m_current < m_count && !m_jobs[m_current])
        ++m_current;
    if (m_current >= m_count)
        return;
    CJob* job = m_jobs[m_current];
    job->Step(elapsed);
    if (job->Progress() >= 1.0f) {
        delete job;
        // Cleared so that Clear, which deletes every entry below m_count, does not delete the
        // finished job again.
        m_jobs[m_current] = nullptr;
        ++m_current;
    }
}

void CJobList::Clear() {
    if (!m_jobs)
        return;
    for (std::int32_t i = 0; i < m_count; ++i)
        delete m_jobs[i];
    MEM_deletearray(m_jobs);
    m_jobs = nullptr;
    m_count = m_current = 0;
}

namespace {

JobQueue* g_queue = nullptr;
JobQueuePostFn g_post = nullptr;

void unlinklist(JobQueue* q, CJobList* list) {
    if (list->m_prev)
        list->m_prev->m_next = list->m_next;
    else
        q->first = list->m_next;
    if (list->m_next)
        list->m_next->m_prev = list->m_prev;
    else
        q->last = list->m_prev;
    list->m_next = list->m_prev = nullptr;
    --q->count;
}

} // namespace

void JOBQUEUE_setpostroutine(JobQueuePostFn post) {
    g_post = post;
}

void JOBQUEUE_init() {
    if (g_queue)
        return;
    g_queue = static_cast<JobQueue*>(MEM_new(sizeof(JobQueue)));
    if (!g_queue)
        return;
    *g_queue = JobQueue{0, nullptr, nullptr, nullptr};
    if (CTaskScheduler* s = CTaskScheduler::Get())
        g_queue->task = s->AddTask(JOBQUEUE_step, "TASKSCHEDULER", 12, 0xFFFFFFFF);
}

JobQueue* JOBQUEUE_get() {
    return g_queue;
}

void JOBQUEUE_add(CJobList* list) {
    if (!g_queue || !list)
        return;
    list->m_next = nullptr;
    list->m_prev = g_queue->last;
    if (g_queue->last)
        g_queue->last->m_next = list;
    else
        g_queue->first = list;
    g_queue->last = list;
    ++g_queue->count;
}

void JOBQUEUE_step(CTask*, float, float elapsed) {
    JobQueue* q = g_queue;
    if (!q || q->count == 0)
        return;
    // A list added by a job during this walk goes to the tail and still gets its first step in
    // this pass.
    for (CJobList* list = q->first; list; list = list->m_next)
        list->Step(elapsed);
    for (CJobList* list = q->first; list;) {
        CJobList* next = list->m_next;
        if (list->IsDone()) {
            unlinklist(q, list);
            delete list;
        }
        list = next;
    }
    // Reached only if lists were queued at the start, so the message goes out when the last list
    // ends and not on each idle frame.
    if (q->count == 0 && g_post)
        g_post(39, false);
}

void JOBQUEUE_shutdown() {
    JobQueue* q = g_queue;
    if (!q)
        return;
    // Unfinished jobs are deleted with their lists without being stepped further.
    while (q->first) {
        CJobList* list = q->first;
        unlinklist(q, list);
        delete list;
    }
    if (q->task)
        if (CTaskScheduler* s = CTaskScheduler::Get())
            s->RemoveTask(q->task);
    MEM_delete(q);
    g_queue = nullptr;
}
