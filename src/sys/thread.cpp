#include "sys/thread.h"

#include "sys/clock.h"

#include <atomic>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sys {

// The running thread's own reference in refs: it is the last thing the thread
// lets go of, so its absence is what "exited" means.
constexpr int kRunningRef = 1 << 16;

struct Thread {
    std::atomic<int> refs{1}; // handles, plus kRunningRef while the thread has its record
    bool adopted = false;     // a thread not started here: never reads as exited
    std::atomic<bool> resumed{true};
    std::atomic<bool> stop{false};
    std::atomic<int> priority{0};
    std::atomic<int> tid{0}; // kernel id, 0 until the thread runs
    std::uint32_t id = 0;
    TimeSource* announced = nullptr; // told of the start, so told of the end
    ThreadFn fn = nullptr;
    void* arg = nullptr;
};

namespace {

std::atomic<std::uint32_t> g_next_id{1};
thread_local std::uint32_t t_id = 0;
thread_local Thread* t_self = nullptr;
thread_local int t_priority = 0; // for threads without a record

std::uint32_t take_id() {
    return g_next_id.fetch_add(1, std::memory_order_relaxed);
}

void apply_niceness(int tid, int scale) {
    static const int nice_of[7] = {19, 10, 5, 0, -5, -10, -20};
    if (tid != 0 && scale >= -3 && scale <= 3)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_of[scale + 3]);
}

std::atomic<long> g_records{0};

void drop(Thread* t, int ref = 1) {
    if (t->refs.fetch_sub(ref, std::memory_order_acq_rel) == ref) {
        delete t;
        g_records.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Marks the thread ended on every way out, pthread_exit's unwinding included.
struct EndGuard {
    Thread* t;
    ~EndGuard() {
        if (&time_source() == t->announced)
            t->announced->thread_ended();
        drop(t, kRunningRef);
    }
};

void* trampoline(void* p) {
    Thread* t = static_cast<Thread*>(p);
    t_id = t->id;
    t_self = t;
    t->resumed.wait(false, std::memory_order_acquire);
    t->tid.store(static_cast<int>(gettid()), std::memory_order_release);
    apply_niceness(static_cast<int>(gettid()), t->priority.load());
    EndGuard guard{t};
    t->fn(t->arg);
    return nullptr;
}

} // namespace

Thread* thread_start(ThreadFn fn, void* arg, std::size_t stack_size, bool suspended) {
    Thread* t = new Thread;
    g_records.fetch_add(1, std::memory_order_acq_rel);
    t->refs.store(1 + kRunningRef); // the handle and the running thread
    t->resumed.store(!suspended);
    t->id = take_id();
    t->fn = fn;
    t->arg = arg;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const std::size_t least = PTHREAD_STACK_MIN;
    if (stack_size)
        pthread_attr_setstacksize(&attr, stack_size < least ? least : stack_size);
    // Announced before it exists, so that a virtual clock never moves on
    // while the new thread is still starting.
    t->announced = &time_source();
    t->announced->thread_started();
    pthread_t native;
    int rc = pthread_create(&native, &attr, trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        t->announced->thread_ended();
        delete t;
        g_records.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return t;
}

void thread_resume(Thread* t) {
    if (t && !t->resumed.exchange(true, std::memory_order_release))
        t->resumed.notify_all();
}

Thread* thread_adopt_current() {
    Thread* t = new Thread;
    g_records.fetch_add(1, std::memory_order_acq_rel);
    t->adopted = true;
    t->id = current_thread_id();
    t->tid.store(static_cast<int>(gettid()));
    t->priority.store(t_priority);
    return t;
}

void thread_release(Thread* t) {
    if (t)
        drop(t);
}

std::uint32_t thread_id(const Thread* t) {
    return t ? t->id : 0;
}

std::uint32_t current_thread_id() {
    if (t_id == 0)
        t_id = take_id();
    return t_id;
}

void current_thread_set_name(const char* name) {
    if (name == nullptr)
        return;
    char kept[16] = {};
    for (std::size_t i = 0; i + 1 < sizeof kept && name[i] != '\0'; ++i)
        kept[i] = name[i];
    pthread_setname_np(pthread_self(), kept);
}

long thread_records() {
    return g_records.load(std::memory_order_acquire);
}

bool thread_exited(const Thread* t) {
    return t && !t->adopted && !(t->refs.load(std::memory_order_acquire) & kRunningRef);
}

void thread_set_priority(Thread* t, int scale) {
    if (!t)
        return;
    t->priority.store(scale);
    if (t_self == t || t->id == t_id)
        t_priority = scale;
    apply_niceness(t->tid.load(std::memory_order_acquire), scale);
}

int thread_priority(const Thread* t) {
    return t ? t->priority.load() : 0;
}

void current_thread_set_priority(int scale) {
    if (t_self)
        thread_set_priority(t_self, scale);
    else {
        t_priority = scale;
        apply_niceness(static_cast<int>(gettid()), scale);
    }
}

int current_thread_priority() {
    return t_self ? t_self->priority.load() : t_priority;
}

void thread_request_stop(Thread* t) {
    if (t)
        t->stop.store(true, std::memory_order_release);
}

bool thread_stop_requested() {
    return t_self && t_self->stop.load(std::memory_order_acquire);
}

void thread_exit() {
    pthread_exit(nullptr);
}

} // namespace sys
