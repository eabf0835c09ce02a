// Counts events that other threads report (callbacks, listener threads) and
// lets a test wait for a number of them on a condition variable, bounded so
// that a missing event fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class EventCount {
public:
    void Add();
    // True once the count reaches n; false when `limit` passes first.
    bool WaitFor(int n, std::chrono::milliseconds limit = std::chrono::seconds(5));
    int Value() const;
    void Reset();

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

} // namespace testsupport
