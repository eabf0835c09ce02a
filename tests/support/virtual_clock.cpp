/*
 * Keeps simulated time that moves only when enough threads sleep. Sleeps and yields put a record
 * in a shared list and call schedule(), which releases sleepers or moves the time; a thread that
 * ends calls it too. One mutex guards the time, the list and the participant count.
 */
#include "support/virtual_clock.h"

#include <algorithm>

VirtualClock::VirtualClock(std::int64_t start_ms)
    : now_(start_ms * 1000000), driver_(std::this_thread::get_id()) {
    previous_ = sys::set_time_source(this);
}

VirtualClock::~VirtualClock() {
    sys::set_time_source(previous_);
}

std::int64_t VirtualClock::now_ns() {
    std::lock_guard<std::mutex> lock(m_);
    return now_;
}

void VirtualClock::sleep_until_ns(std::int64_t deadline) {
    std::unique_lock<std::mutex> lock(m_);
    if (deadline <= now_)
        return;
    sleep(lock, deadline);
}

void VirtualClock::yield() {
    std::unique_lock<std::mutex> lock(m_);
    sleep(lock, -1);
}

void VirtualClock::thread_started() {
    std::lock_guard<std::mutex> lock(m_);
    ++participants_;
}

void VirtualClock::thread_ended() {
    std::lock_guard<std::mutex> lock(m_);
    --participants_;
    // The thread that leaves may have been the last one awake; without this call the sleepers left
    // behind would wait for ever.
    schedule();
}

void VirtualClock::advance_ms(std::int64_t ms) {
    sleep_until_ns(now_ns() + ms * 1000000);
}

void VirtualClock::jump_ms(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(m_);
    now_ += ms * 1000000;
}

void VirtualClock::sleep(std::unique_lock<std::mutex>& lock, std::int64_t deadline) {
    // The record lives on this thread's stack, so it must leave the list before the function
    // returns; the wait holds the lock again by then.
    Sleeper self{deadline, epoch_, std::this_thread::get_id() == driver_};
    auto it = sleepers_.insert(sleepers_.end(), &self);
    schedule();
    cv_.wait(lock, [&] { return self.released; });
    sleepers_.erase(it);
}

// Runs under the lock whenever a thread starts sleeping or leaves.
void VirtualClock::schedule() {
    int asleep = 0;
    for (Sleeper* s : sleepers_)
        asleep += !s->released;
    // Released threads that have not yet run count as awake, so time cannot move past them.
    if (asleep == 0 || asleep < participants_)
        return;
    // Yields that began before time last moved are over.
    bool woke = false;
    for (Sleeper* s : sleepers_) {
        if (!s->released && s->deadline < 0 && s->epoch != epoch_) {
            s->released = true;
            woke = true;
        }
    }
    if (!woke) {
        std::int64_t next = -1;
        for (Sleeper* s : sleepers_)
            if (!s->released && s->deadline >= 0 && (next < 0 || s->deadline < next))
                next = s->deadline;
        ++epoch_;
        if (next < 0) {
            now_ += 1000000;
            for (Sleeper* s : sleepers_)
                s->released = true;
        } else {
            // With driver and worker both due at 1010 ms, this round moves time to 1010 and frees
            // only the worker. The driver follows in a later round at the same time, once the
            // worker sleeps again or ends.
            bool worker_due = false;
            for (Sleeper* s : sleepers_)
                worker_due |= !s->released && s->deadline >= 0 &&
                              s->deadline <= std::max(now_, next) && !s->driver;
            // After jump_ms the earliest deadline may already lie in the past; time must not go
            // back to it.
            if (next > now_)
                now_ = next;
            // Other threads due at the same time as the driver go first.
            for (Sleeper* s : sleepers_)
                if (!s->released && s->deadline >= 0 && s->deadline <= now_ &&
                    (!s->driver || !worker_due))
                    s->released = true;
        }
    }
    cv_.notify_all();
}
