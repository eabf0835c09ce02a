// The monotonic clock and sleeping, behind a replaceable time source so that
// tests can run timers, pacing and stopwatches on virtual time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace sys {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Monotonic time in nanoseconds.
    virtual std::int64_t now_ns() = 0;
    // Sleeps until the monotonic time reaches deadline (absolute).
    virtual void sleep_until_ns(std::int64_t deadline) = 0;
    // Gives up the rest of the time slice.
    virtual void yield() = 0;
    // Waits as a thread that keeps its own period does: until the clock
    // reaches deadline (true) or wake_paced is called (false, maybe before
    // the deadline). Unlike a sleep, which may wait for another thread, a
    // stepped clock holds its pacers until its owner steps it that far.
    virtual bool pace_until_ns(std::int64_t deadline) {
        sleep_until_ns(deadline);
        return now_ns() >= deadline;
    }
    // Ends every wait in pace_until_ns (a thread asked to stop, the clock replaced).
    virtual void wake_paced() {}
    // Every thread started by sys::thread_start is announced by its creator
    // before it runs and again when it ends, so that a virtual clock knows who
    // may still be running.
    virtual void thread_started() {}
    virtual void thread_ended() {}
};

// A clock that only its owner moves, by stepping it forward: sleeps and
// yields last real time (a sleep a millisecond at most) and pass none of its
// time, so a program driven by this clock reads the same times in every run
// however often it waits for its threads, and nothing waits on it for ever.
class SteppedClock final : public TimeSource {
public:
    explicit SteppedClock(std::int64_t start_ns);
    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t deadline) override;
    void yield() override;
    bool pace_until_ns(std::int64_t deadline) override;
    void wake_paced() override;
    // Moves time to t; never backwards.
    void advance_to_ns(std::int64_t t);

private:
    std::atomic<std::int64_t> now_;
    std::mutex m_;
    std::condition_variable moved_;
    std::uint64_t wakes_ = 0; // wake_paced calls, under m_
};

// The time source in use: the real monotonic clock unless a test installed another.
TimeSource& time_source();
// Installs source (null = the real clock again); returns the previous one.
TimeSource* set_time_source(TimeSource* source);

inline std::int64_t now_ns() {
    return time_source().now_ns();
}
// Millisecond count that wraps like a 32-bit tick count.
inline std::uint32_t now_ms() {
    return static_cast<std::uint32_t>(now_ns() / 1000000);
}
void sleep_ms(std::uint32_t ms);
void yield();
// The time source's pace_until_ns; wake_paced on the time source in use.
inline bool pace_until_ns(std::int64_t deadline) {
    return time_source().pace_until_ns(deadline);
}
inline void wake_paced() {
    time_source().wake_paced();
}

} // namespace sys
