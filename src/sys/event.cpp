/*
 * Keeps one flag under a mutex, so signals repeated before a wait merge into a single wake-up.
 */
#include "sys/event.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace sys {

struct Event {
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
};

Event* event_create() {
    return new (std::nothrow) Event;
}

void event_destroy(Event* e) {
    delete e;
}

void event_signal(Event* e) {
    {
        std::lock_guard<std::mutex> lock(e->m);
        e->signalled = true;
    }
    e->cv.notify_one();
}

void event_wait(Event* e) {
    std::unique_lock<std::mutex> lock(e->m);
    // The predicate absorbs spurious wake-ups and returns at once when the signal came first;
    // clearing the flag under the same lock consumes it.
    e->cv.wait(lock, [e] { return e->signalled; });
    e->signalled = false;
}

bool event_poll(Event* e) {
    std::lock_guard<std::mutex> lock(e->m);
    bool was = e->signalled;
    e->signalled = false;
    return was;
}

} // namespace sys
