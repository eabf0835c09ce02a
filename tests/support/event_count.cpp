/*
 * Add raises a count under the lock and wakes the waiters, which check it against their own
 * targets.
 */
#include "support/event_count.h"

namespace testsupport {

void EventCount::Add() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++count_;
    }
    changed_.notify_all();
}

bool EventCount::WaitFor(int n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // The count is tested before sleeping, so events that came earlier satisfy the wait.
    return changed_.wait_for(hold, limit, [&] { return count_ >= n; });
}

int EventCount::Value() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

void EventCount::Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    count_ = 0;
}

} // namespace testsupport
